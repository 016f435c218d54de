#include "read/parallel/parallel_read.h"

#include <cstdlib>
#include <cstring>

#include "numeric_init.h"
#include "read/column_values.h"
#include "read/parallel/chunk_worker.h"
#include "read/parallel/input_bytes.h"
#include "read/reader_input.h"
#include "read/reader_parser.h"

namespace {

// What a worker made of one chunk.
struct ChunkFill {
  bool failed;  // it met a fault: `fault`, its row counted from the chunk's start
  ReadFault fault;
  double *inexact_wholes;  // per result column
  TextCells text;          // the cells of the text columns the pass makes
};

}  // namespace

struct ParallelRead {
  ChunkCrew crew;
  // Copies of the caller's plan and sinks, fixed while workers run: an R
  // error or interrupt that unwinds the read may leave the caller's behind
  // before the workers are stopped.
  ReadPlan plan;
  const InputChunks *chunks;
  ColumnSinks sinks;
  const ColumnStorage *storage;  // each result column's
  const bool *made;              // each result column's strings were made by the first pass
  NaMatcher na;
  InputBytes bytes;
  int64_t *text_columns;  // the result columns kept as text
  int64_t text_column_count;
  int64_t *first_rows;  // the result row of each chunk's first data row
  ChunkFill *slots;     // chunk k in slot k % slot_count
  size_t slot_count;
};

namespace {

bool fail_chunk(ChunkFill *chunk, const ReadFault *fault) {
  chunk->failed = true;
  chunk->fault = *fault;
  return false;
}

// Stores one data row as result row i: the same checks and conversions as
// the pass on one thread. False, with the chunk's fault.
bool store_chunk_row(const ParallelRead *read, ChunkWorker *worker, ChunkFill *chunk,
                     const vex_cell_info *cells, int64_t i) {
  const ReadPlan *plan = &read->plan;
  ReadRequest *request = &worker->request;
  CellForms forms = plan->forms;
  forms.scratch = worker->scratch;
  for (int64_t k = 0; k < plan->result_count; k++) {
    const vex_cell_info &cell = cells[plan->result_columns[k]];
    const char *text = (const char *)cell.str;
    size_t len = (size_t)cell.len;
    bool is_na = is_na_cell(read->na, cell);
    bool fits = true;
    bool out_of_memory = false;
    if (read->storage[k] == ColumnStorage::string) {
      if (!is_na) fits = is_valid_text(text, len);
      if (fits && !read->made[k] && !add_text_cell(&chunk->text, text, len, is_na)) {
        fail(&request->fault, FaultKind::out_of_memory);
        return fail_chunk(chunk, &request->fault);
      }
    } else {
      fits = store_value(read->storage[k], read->sinks.data[k], i, text, len, is_na,
                         request->options.conversion_mode, &chunk->inexact_wholes[k],
                         &out_of_memory, forms, read->sinks.zone_fractions[k]);
    }
    if (out_of_memory) {
      fail(&request->fault, FaultKind::conversion_out_of_memory);
      request->fault.count =
          (int64_t)longest_real_cell(read->storage, plan->result_count,
                                     [&](int64_t m) { return cells[plan->result_columns[m]].len; });
      return fail_chunk(chunk, &request->fault);
    }
    if (!fits) {
      fail_changed_input(request);
      return fail_chunk(chunk, &request->fault);
    }
  }
  return true;
}

// Reads chunk k's rows, which start where the first pass found them, and
// checks that they are the rows it counted, ending where the next chunk
// starts (or at the input's end).
void fill_chunk(const ParallelRead *read, ChunkWorker *worker, ChunkFill *chunk, size_t k) {
  const ReadPlan *plan = &read->plan;
  const InputChunks *chunks = read->chunks;
  const uint64_t start = chunks->starts[k];
  const uint64_t limit = k + 1 < chunks->count ? chunks->starts[k + 1] : UINT64_MAX;
  const double expected = chunks->data_rows[k];
  chunk->failed = false;
  clear_text_cells(&chunk->text);
  for (int64_t m = 0; m < plan->result_count; m++) chunk->inexact_wholes[m] = 0;
  // A chunk in which no row started is empty, and stays so.
  if (start >= limit) return;

  ReadRequest *request = &worker->request;
  RowCursor cursor;
  if (!start_chunk_parse(worker, plan, &read->bytes, start, limit, &cursor)) {
    fail_chunk(chunk, &request->fault);
    return;
  }
  double stored = 0;
  for (;;) {
    RowKind kind = pull_row(request, &cursor, nullptr);
    if (kind == ROW_FAULT) {
      fail_chunk(chunk, &request->fault);
      break;
    }
    if (kind == ROW_END) {
      if (limit != UINT64_MAX || stored != expected) {
        fail_changed_input(request);
        fail_chunk(chunk, &request->fault);
      } else if (!check_end_of_input(request, &cursor, nullptr)) {
        fail_chunk(chunk, &request->fault);
      }
      break;
    }
    if (kind != ROW_BLANK) {
      if (cursor.cell_count != (uint64_t)plan->ncol || stored >= expected) {
        fail_changed_input(request);
        fail_chunk(chunk, &request->fault);
        break;
      }
      if (!store_chunk_row(read, worker, chunk, cursor.cells,
                           read->first_rows[k] + (int64_t)stored))
        break;
      stored += 1;
    }
    uint64_t next;
    if (chunk_ends_here(worker, &cursor, start, limit, &next)) {
      if (next != limit || stored != expected) {
        fail_changed_input(request);
        fail_chunk(chunk, &request->fault);
      }
      break;
    }
    if (time_to_look_for_stop(cursor.row) && crew_stopping(&read->crew)) break;
  }
  end_chunk_parse(worker);
}

void fill_chunk_work(const ChunkPool *, void *context, size_t k, size_t worker) {
  ParallelRead *read = (ParallelRead *)context;
  fill_chunk(read, &read->crew.workers[worker], &read->slots[k % read->slot_count], k);
}

bool set_up_read(ReadRequest *request, ParallelRead *read, int64_t at) {
  const ReadOptions *options = &request->options;
  const ReadPlan *plan = &read->plan;
  const size_t threads = (size_t)options->threads;
  const size_t count = read->chunks->count;
  read->first_rows = (int64_t *)read_alloc(request, count, sizeof(int64_t));
  read->text_columns =
      (int64_t *)read_alloc(request, (size_t)plan->result_count + 1, sizeof(int64_t));
  // A slot holds a chunk's text until R's thread has made its strings: a
  // few more slots than workers keep them all busy.
  read->slot_count = threads + 2;
  read->slots = (ChunkFill *)read_alloc(request, read->slot_count, sizeof(ChunkFill));
  if (read->slots == nullptr) return false;
  memset(read->slots, 0, read->slot_count * sizeof(ChunkFill));
  if (read->first_rows == nullptr || read->text_columns == nullptr) return false;
  double row = (double)at;
  for (size_t k = 0; k < count; k++) {
    read->first_rows[k] = (int64_t)row;
    row += read->chunks->data_rows[k];
  }
  read->text_column_count = 0;
  for (int64_t k = 0; k < plan->result_count; k++)
    if (read->storage[k] == ColumnStorage::string && !read->made[k])
      read->text_columns[read->text_column_count++] = k;
  for (size_t s = 0; s < read->slot_count; s++) {
    read->slots[s].inexact_wholes =
        (double *)read_alloc(request, (size_t)plan->result_count + 1, sizeof(double));
    if (read->slots[s].inexact_wholes == nullptr) return false;
  }
  return set_up_chunk_crew(request, plan, &read->crew);
}

// Takes the chunks in order: the first fault, else the strings and counts.
bool take_chunk_fills(ReadRequest *request, ParallelRead *read) {
  const InputChunks *chunks = read->chunks;
  // A chunk may hold a few hundred thousand strings: the read is polled
  // while they are made, as between chunks.
  const TextPoll poll = {request,
                         [](void *context, double row) { poll_host((ReadRequest *)context, row); }};
  double rows_before = chunks->prefix_rows;
  for (size_t k = 0; k < chunks->count; k++) {
    ChunkFill *chunk = &read->slots[k % read->slot_count];
    wait_for_chunk(request, &read->crew, k, (double)read->first_rows[k]);
    if (chunk->failed) {
      request->fault = chunk->fault;
      if (request->fault.row != 0) request->fault.row += rows_before;
      return false;
    }
    for (int64_t m = 0; m < read->plan.result_count; m++)
      read->sinks.inexact_wholes[m] += chunk->inexact_wholes[m];
    put_text_cells(&chunk->text, read->text_columns, read->text_column_count, read->first_rows[k],
                   read->sinks.strings, poll);
    rows_before += chunks->rows[k];
    release_chunk(&read->crew, k);
    // The read stays interruptible, and its progress moves, chunk by chunk.
    poll_host(request, (double)(read->first_rows[k] + (int64_t)chunks->data_rows[k]));
  }
  return true;
}

}  // namespace

bool can_read_chunks_in_parallel(const ReadRequest *request, const ReadPlan *plan, int64_t index) {
  return request->options.threads > 1 && plan->input_chunks != nullptr &&
         plan->input_chunks[index].count > 0 &&
         !conversion_calls_r(request->options.conversion_mode);
}

bool read_chunks_in_parallel(ReadRequest *request, const ReadPlan *plan, const ColumnSinks *sinks,
                             InputFill *fill, int64_t at) {
  const InputChunks *chunks = &plan->input_chunks[request->current_input];
  // The rows before the first chunk are stored: the first chunk must start
  // right after the last of them, where the first pass cut.
  InputBytes bytes;
  uint64_t base;
  if (!open_input_bytes(request, &bytes, &base)) return fail_changed_input(request);
  const uint64_t after_prefix =
      row_start_after(&bytes, base + vex_cum_scanned_length(request->pass.parser));
  if (after_prefix != chunks->starts[0]) return fail_changed_input(request);

  ParallelRead *read = (ParallelRead *)read_alloc(request, 1, sizeof(ParallelRead));
  if (read == nullptr) return false;
  memset(read, 0, sizeof *read);
  read->plan = *plan;
  read->chunks = chunks;
  read->sinks = *sinks;
  read->storage = fill->storage;
  read->made = fill->made;
  read->na = fill->na;
  read->bytes = bytes;
  // From here on the read's release stops the workers and frees their memory.
  request->chunk_read = read;
  if (!set_up_read(request, read, at)) return false;
  // R's thread makes the strings of each chunk while the workers read on.
  read->crew.starter_busy = read->text_column_count > 0;
  start_chunk_crew(request, &read->crew, read->slot_count, fill_chunk_work, read, chunks->count,
                   "second pass threads started");
  bool taken = take_chunk_fills(request, read);
  parallel_read_release(request);
  if (!taken) return false;
  double rows = 0;
  for (size_t k = 0; k < chunks->count; k++) rows += chunks->data_rows[k];
  fill->rows_filled += rows;
  if (!check_input_unchanged(request)) return false;
  fill->done = 1;
  close_pass(request);
  return true;
}

void parallel_read_release(ReadRequest *request) {
  ParallelRead *read = request->chunk_read;
  if (read == nullptr) return;
  stop_chunk_crew(&read->crew);
  for (size_t s = 0; read->slots != nullptr && s < read->slot_count; s++)
    free_text_cells(&read->slots[s].text);
  request->chunk_read = nullptr;
}
