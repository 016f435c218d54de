#include "read/parallel/parallel_scan.h"

#include <cstring>

#include "read/parallel/chunk_worker.h"
#include "read/parallel/input_bytes.h"
#include "read/reader_input.h"
#include "read/reader_parser.h"

namespace {

// A chunk is at least this much of the input, unless the read asks for
// other (tests make chunks tiny, so that their edges fall everywhere), and
// at most the larger size; in between, each thread gets a few chunks, so
// that a slow one holds the others up little.
constexpr double LEAST_CHUNK_BYTES = 1 << 20;
constexpr double MOST_CHUNK_BYTES = 4 << 20;
constexpr int CHUNKS_PER_THREAD = 4;

// What the read of one chunk found.
struct ChunkScan {
  uint64_t start;    // where its first row starts
  uint64_t end;      // where the row after its last starts
  bool reached_end;  // its last row is the input's
  bool failed;       // it met a fault: `fault`, its row counted from the chunk's start
  double rows;       // rows read, blank and comment rows included
  ReadFault fault;
  ReadPlan evidence;  // the plan with inference records of the chunk's own rows
  KeptNumbers kept;   // the numbers of the chunk's rows, while the read keeps them
};

}  // namespace

struct ParallelScan {
  ChunkCrew crew;
  // The columns and types, fixed while workers run: a copy, since an R
  // error or interrupt that unwinds the read may leave the caller's plan
  // behind before the workers are stopped.
  ReadPlan plan;
  NaMatcher na;
  InputBytes bytes;
  uint64_t from;         // where the first chunk starts: a true row start
  uint64_t chunk_bytes;  // every chunk's size but the last, which reads to the end
  size_t chunk_count;
  unsigned char quote;  // the quote byte, or 0
  ChunkScan *slots;     // chunk k in slot k % slot_count
  size_t slot_count;
  // The read no longer keeps numbers (an earlier chunk had a cell that is
  // no number): later chunks do not start keeping. Set by R's thread, read
  // by the workers, with atomic loads and stores.
  bool keeping_stopped;
  // Blocks of chunks whose rows R's thread has copied into the room where
  // the result will lie, for later chunks to keep theirs in.
  KeptBlockPool *blocks;
};

namespace {

uint64_t chunk_limit(const ParallelScan *scan, size_t k) {
  return k + 1 < scan->chunk_count ? scan->from + (k + 1) * scan->chunk_bytes : UINT64_MAX;
}

bool fail_chunk(ChunkScan *chunk, const ReadRequest *request, const RowCursor *cursor) {
  chunk->failed = true;
  chunk->fault = request->fault;
  chunk->rows = cursor->row;
  return false;
}

// Reads the rows of chunk k that start at `start`, up to and with the first
// row after which the next row starts in chunk k + 1, or to the end of the
// input; the last chunk reads to the end. A start in the next chunk already
// leaves this one empty.
void scan_chunk(const ParallelScan *scan, ChunkWorker *worker, ChunkScan *chunk, uint64_t start,
                size_t k) {
  const ReadPlan *plan = &scan->plan;
  const uint64_t limit = chunk_limit(scan, k);
  chunk->start = chunk->end = start;
  chunk->reached_end = chunk->failed = false;
  chunk->rows = 0;
  ReadPlan *evidence = &chunk->evidence;
  evidence->data_rows = 0;
  evidence->forms.scratch = worker->scratch;
  start_type_evidence(evidence);
  if (evidence->kept != nullptr) {
    // A chunk read again starts its keeping again; once the read keeps no
    // more, a chunk's keeping would only be work for nothing.
    stop_kept_numbers(&chunk->kept);
    if (!__atomic_load_n(&scan->keeping_stopped, __ATOMIC_RELAXED)) {
      start_kept_numbers(&chunk->kept, plan->checked_count, worker->request.options.conversion_mode,
                         chunk->kept.inexact_wholes);
      if (scan->chunk_bytes >= LEAST_CHUNK_BYTES) expect_many_kept_rows(&chunk->kept);
      chunk->kept.pool = scan->blocks;
    }
  }
  if (start >= limit) return;

  ReadRequest *request = &worker->request;
  RowCursor cursor;
  if (!start_chunk_parse(worker, plan, &scan->bytes, start, limit, &cursor)) {
    fail_chunk(chunk, request, &cursor);
    return;
  }
  for (;;) {
    RowKind kind = pull_row(request, &cursor, &plan->names);
    if (kind == ROW_FAULT) {
      fail_chunk(chunk, request, &cursor);
      break;
    }
    if (kind == ROW_END) {
      chunk->reached_end = true;
      chunk->rows = cursor.row - 1;
      chunk->end = start + vex_cum_scanned_length(request->pass.parser);
      if (!check_end_of_input(request, &cursor, &plan->names)) fail_chunk(chunk, request, &cursor);
      break;
    }
    if (kind != ROW_BLANK && !take_row(&request->fault, scan->na, evidence, &cursor)) {
      fail_chunk(chunk, request, &cursor);
      break;
    }
    uint64_t next;
    if (chunk_ends_here(worker, &cursor, start, limit, &next)) {
      chunk->rows = cursor.row;
      chunk->end = next;
      break;
    }
    if (time_to_look_for_stop(cursor.row) && crew_stopping(&scan->crew))
      break;  // the read is over; nobody looks at this chunk
  }
  end_chunk_parse(worker);
}

void scan_chunk_work(const ChunkPool *, void *context, size_t k, size_t worker) {
  ParallelScan *scan = (ParallelScan *)context;
  uint64_t start = scan->from;
  if (k != 0) {
    const uint64_t at = scan->from + k * scan->chunk_bytes;
    const bool inside = guess_inside_quotes(&scan->bytes, at, scan->quote, scan->plan.delimiter);
    start = guess_row_start(&scan->bytes, at, scan->quote, inside);
  }
  scan_chunk(scan, &scan->crew.workers[worker], &scan->slots[k % scan->slot_count], start, k);
}

// Whether the inference of a chunk's rows may start from nothing: a cell
// that fits a number or logical type still possible for its column never
// feeds the date guess, so the guess depends on what came before unless no
// number can be a date, as in the ISO forms.
bool evidence_adds_up(const ReadOptions *options, const ReadPlan *plan) {
  if (plan->date_guesses == nullptr) return true;
  return options->date_forms.date == nullptr && options->date_forms.datetime == nullptr;
}

uint64_t chunk_size(const ReadOptions *options, uint64_t remaining) {
  if (options->chunk_bytes >= 1) return (uint64_t)options->chunk_bytes;
  double size = (double)remaining / (options->threads * CHUNKS_PER_THREAD);
  if (size < LEAST_CHUNK_BYTES) size = LEAST_CHUNK_BYTES;
  if (size > MOST_CHUNK_BYTES) size = MOST_CHUNK_BYTES;
  return (uint64_t)size;
}

// Everything the workers use, from the read's memory, before they start.
bool set_up_scan(ReadRequest *request, ParallelScan *scan) {
  const ReadOptions *options = &request->options;
  const ReadPlan *plan = &scan->plan;
  const size_t ncol = (size_t)plan->ncol;
  const size_t threads = (size_t)options->threads;
  scan->slot_count = 2 * threads + 2;
  scan->slots = (ChunkScan *)read_alloc(request, scan->slot_count, sizeof(ChunkScan));
  scan->blocks = (KeptBlockPool *)read_alloc(request, 1, sizeof(KeptBlockPool));
  if (scan->slots == nullptr || scan->blocks == nullptr) return false;
  memset(scan->blocks, 0, sizeof *scan->blocks);
  memset(scan->slots, 0, scan->slot_count * sizeof(ChunkScan));
  for (size_t s = 0; s < scan->slot_count; s++) {
    ReadPlan *evidence = &scan->slots[s].evidence;
    *evidence = *plan;
    // Each chunk keeps its own numbers while the rows before it still do.
    evidence->kept = nullptr;
    if (plan->kept != nullptr && plan->kept->active) {
      KeptNumbers *kept = &scan->slots[s].kept;
      kept->inexact_wholes = (double *)read_alloc(request, ncol + 1, sizeof(double));
      if (kept->inexact_wholes == nullptr) return false;
      evidence->kept = kept;
    }
    evidence->inference = (tolvar_infer *)read_alloc(request, ncol, sizeof(tolvar_infer));
    if (evidence->inference == nullptr) return false;
    if (plan->date_guesses != nullptr && (evidence->date_guesses = (DateGuess *)read_alloc(
                                              request, ncol, sizeof(DateGuess))) == nullptr)
      return false;
    if (plan->comma_guesses != nullptr &&
        (evidence->comma_guesses =
             (DecimalCommaGuess *)read_alloc(request, ncol, sizeof(DecimalCommaGuess))) == nullptr)
      return false;
    if (plan->integer64_guesses != nullptr &&
        (evidence->integer64_guesses =
             (Integer64Guess *)read_alloc(request, ncol, sizeof(Integer64Guess))) == nullptr)
      return false;
  }
  return set_up_chunk_crew(request, plan, &scan->crew);
}

// The fault of a chunk, its row counted from the start of the input.
bool raise_chunk_fault(ReadRequest *request, const ReadPlan *plan, const ChunkScan *chunk,
                       double rows_before) {
  // One thread would have counted the rows first and found too many.
  if (plan->data_rows + chunk->evidence.data_rows > MAX_DATA_ROWS) {
    fail(&request->fault, FaultKind::too_many_rows);
    request->fault.expected = (int64_t)MAX_DATA_ROWS;
    return false;
  }
  request->fault = chunk->fault;
  if (request->fault.row != 0) request->fault.row += rows_before;
  return false;
}

// Takes the chunks in order: reads again one that guessed its start wrong,
// stops at the first fault, adds up the rest.
int take_chunks(ReadRequest *request, ReadPlan *plan, ParallelScan *scan, double rows_before,
                InputChunks *table) {
  uint64_t next_start = scan->from;
  for (size_t k = 0; k < scan->chunk_count; k++) {
    ChunkScan *chunk = &scan->slots[k % scan->slot_count];
    wait_for_chunk(request, &scan->crew, k, (double)next_start);
    if (chunk->start != next_start) scan_chunk(scan, own_worker(&scan->crew), chunk, next_start, k);
    if (chunk->failed) {
      raise_chunk_fault(request, plan, chunk, rows_before);
      return -1;
    }
    if (plan->data_rows + chunk->evidence.data_rows > MAX_DATA_ROWS) {
      fail(&request->fault, FaultKind::too_many_rows);
      request->fault.expected = (int64_t)MAX_DATA_ROWS;
      return -1;
    }
    table->starts[k] = chunk->start;
    table->rows[k] = chunk->rows;
    table->data_rows[k] = chunk->evidence.data_rows;
    table->count = k + 1;
    table->starts[k + 1] = chunk->end;
    add_type_evidence(plan, &chunk->evidence);
    if (plan->kept != nullptr) {
      // With a room for the result, the chunk's rows go there at once, and
      // its blocks to the next chunks; else its blocks join the kept ones.
      if (plan->kept->direct != nullptr)
        move_kept_rows_into(plan->kept, &chunk->kept);
      else
        append_kept_numbers(plan->kept, &chunk->kept);
      if (!plan->kept->active) __atomic_store_n(&scan->keeping_stopped, true, __ATOMIC_RELAXED);
    }
    plan->data_rows += chunk->evidence.data_rows;
    rows_before += chunk->rows;
    next_start = chunk->end;
    // The slot may be taken for a later chunk once released.
    const bool last = chunk->reached_end;
    release_chunk(&scan->crew, k);
    if (last) break;
    // The read stays interruptible, and its progress moves, chunk by chunk.
    poll_host_at(request, (double)next_start);
  }
  poll_host_at(request, (double)next_start);
  return 1;
}

}  // namespace

int scan_rest_in_parallel(ReadRequest *request, ReadPlan *plan, const RowCursor *cursor,
                          const NaMatcher &na, double before_input) {
  const ReadOptions *options = &request->options;
  if (options->threads <= 1 || options->max_rows != ALL_ROWS || !evidence_adds_up(options, plan))
    return 0;
  InputBytes bytes;
  uint64_t base;
  if (request->pass.parser == nullptr || !open_input_bytes(request, &bytes, &base)) return 0;
  uint64_t from = row_start_after(&bytes, base + vex_cum_scanned_length(request->pass.parser));
  if (from == NO_ROW_START || from >= bytes.size) return 0;
  const uint64_t remaining = bytes.size - from;
  const uint64_t chunk_bytes = chunk_size(options, remaining);
  if (remaining <= chunk_bytes) return 0;

  // Read on several threads, the text is made by the second pass: there R's
  // thread makes the strings of each chunk while workers parse the next
  // ones, which saves more than not parsing the text again (once the first
  // pass has kept it, R's thread can make no string before the rows are
  // known, and would have nothing to wait with).
  // And numbers kept for a table with text made later give no column.
  if (plan->text != nullptr) {
    plan->text->active = false;
    if (plan->text->count > 0 && plan->kept != nullptr) stop_kept_numbers(plan->kept);
  }
  ParallelScan *scan = (ParallelScan *)read_alloc(request, 1, sizeof(ParallelScan));
  if (scan == nullptr) return -1;
  memset(scan, 0, sizeof *scan);
  scan->plan = *plan;
  scan->na = na;
  scan->bytes = bytes;
  scan->from = from;
  scan->chunk_bytes = chunk_bytes;
  scan->chunk_count = (size_t)((remaining + chunk_bytes - 1) / chunk_bytes);
  scan->quote = (unsigned char)options->quote;
  // From here on the read's release stops the workers and frees their memory.
  request->scan = scan;
  if (!set_up_scan(request, scan)) return -1;
  // The chunks as read, for the second pass.
  InputChunks *table = &plan->input_chunks[request->current_input];
  table->count = 0;
  table->prefix_rows = cursor->row;
  table->prefix_data_rows = plan->data_rows - before_input;
  table->starts = (uint64_t *)read_alloc(request, scan->chunk_count + 1, sizeof(uint64_t));
  table->rows = (double *)read_alloc(request, scan->chunk_count, sizeof(double));
  table->data_rows = (double *)read_alloc(request, scan->chunk_count, sizeof(double));
  if (table->starts == nullptr || table->rows == nullptr || table->data_rows == nullptr) return -1;
  start_chunk_crew(request, &scan->crew, scan->slot_count, scan_chunk_work, scan, scan->chunk_count,
                   "first pass threads started");
  // The plan's records stay as R's thread left them until the chunks are
  // added, in order, after the workers have read them; the workers keep
  // their chunks' numbers in blocks of their own. So the room is made, and
  // the first rows moved there, while they read: the move is the first
  // write to each column's first huge page, which the system must clear,
  // and R's thread alone would do it with every other processor waiting.
  keep_into_host_room(request, plan);
  if (plan->kept != nullptr) plan->kept->pool = scan->blocks;
  int result = take_chunks(request, plan, scan, cursor->row, table);
  if (result != 1) table->count = 0;
  parallel_scan_release(request);
  return result;
}

void parallel_scan_release(ReadRequest *request) {
  ParallelScan *scan = request->scan;
  if (scan == nullptr) return;
  stop_chunk_crew(&scan->crew);
  // What chunks kept and no one took, once no worker writes there.
  if (scan->slots != nullptr)
    for (size_t s = 0; s < scan->slot_count; s++) stop_kept_numbers(&scan->slots[s].kept);
  if (scan->blocks != nullptr) empty_kept_block_pool(scan->blocks);
  if (request->kept != nullptr) request->kept->pool = nullptr;
  // A worker's parser is deleted by the worker itself, also when stopped.
  request->scan = nullptr;
}
