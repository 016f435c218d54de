#include "read/parallel/chunk_worker.h"

#include <cstdlib>
#include <cstring>

#include "read/parallel/chunk_pool.h"
#include "read/reader_input.h"
#include "read/reader_parser.h"

namespace {

// The parser's read function: the chunk's bytes; a failed read is recorded
// in the worker's pass, where row intake looks for it.
size_t chunk_read(void *dest, size_t size, size_t count, void *stream) {
  ChunkWorker *worker = (ChunkWorker *)stream;
  size_t n = range_read(dest, size, count, &worker->reader);
  if (worker->reader.error != 0) {
    worker->request.pass.read_failed = true;
    worker->request.pass.read_errno = worker->reader.error;
  }
  return n;
}

}  // namespace

ChunkWorker *new_chunk_workers(ReadRequest *request, const ReadPlan *plan, size_t count) {
  const ReadOptions *options = &request->options;
  ChunkWorker *workers = (ChunkWorker *)read_alloc(request, count, sizeof(ChunkWorker));
  if (workers == nullptr) return nullptr;
  memset(workers, 0, count * sizeof(ChunkWorker));
  for (size_t w = 0; w < count; w++) {
    ChunkWorker *worker = &workers[w];
    worker->request.options = request->options;
    worker->request.input = request->input;
    // The parsers' buffers go when the pass ends, not with the read.
    worker->buffer = (unsigned char *)malloc(READER_BUFFER_BYTES);
    if (worker->buffer == nullptr) {
      fail(&request->fault, FaultKind::out_of_memory);
      return nullptr;
    }
    if (plan->forms.scratch != nullptr &&
        (worker->scratch = (char *)read_alloc(request, READER_MAX_RECORD_BYTES + 1, 1)) == nullptr)
      return nullptr;
    if (options->trim_ws && (worker->trimmed = (vex_cell_info *)read_alloc(
                                 request, READER_MAX_CELLS, sizeof(vex_cell_info))) == nullptr)
      return nullptr;
    if ((options->fill || options->keep_blank_rows) &&
        (worker->padded = (vex_cell_info *)read_alloc(request, (size_t)plan->ncol,
                                                      sizeof(vex_cell_info))) == nullptr)
      return nullptr;
  }
  return workers;
}

bool start_chunk_parse(ChunkWorker *worker, const ReadPlan *plan, const InputBytes *bytes,
                       uint64_t start, uint64_t soft_end, RowCursor *cursor) {
  ReadRequest *request = &worker->request;
  memset(&request->pass, 0, sizeof request->pass);
  request->pass.invalid_at = NO_OFFSET;
  worker->reader = {bytes, start, soft_end, false, 0};
  request->pass.parser =
      new_reader_parser(&request->options, plan->delimiter, chunk_read, worker, worker->buffer);
  if (request->pass.parser == nullptr) return fail(&request->fault, FaultKind::parser_not_created);
  row_cursor_init(cursor, &request->options, worker->trimmed);
  // Rows here come after the input's first: short and blank ones are made
  // whole as the options ask, to the table's width.
  cursor->row = 0;
  cursor->started = 1;
  cursor->width = plan->ncol;
  cursor->padded = worker->padded;
  return true;
}

bool chunk_ends_here(const ChunkWorker *worker, const RowCursor *cursor, uint64_t start,
                     uint64_t limit, uint64_t *next) {
  if (limit == UINT64_MAX) return false;
  // The row after starts one or two bytes after this row's line end: only
  // near the limit is the input looked at to tell which.
  const uint64_t line_end = start + cursor->scanned;
  if (line_end + 2 < limit) return false;
  *next = row_start_after(worker->reader.bytes, line_end);
  return *next != NO_ROW_START && *next >= limit;
}

void free_chunk_workers(ChunkWorker *workers, size_t count) {
  if (workers == nullptr) return;
  for (size_t w = 0; w < count; w++) {
    free(workers[w].buffer);
    workers[w].buffer = nullptr;
  }
}

void end_chunk_parse(ChunkWorker *worker) {
  vex_csv_parser *parser = worker->request.pass.parser;
  if (parser == nullptr) return;
  vex_finish(parser);
  vex_delete(parser);
  worker->request.pass.parser = nullptr;
}

namespace {

// How long R's thread waits for a chunk before it polls the host.
constexpr int WAIT_MILLISECONDS = 50;

}  // namespace

bool set_up_chunk_crew(ReadRequest *request, const ReadPlan *plan, ChunkCrew *crew) {
  crew->worker_count = (size_t)request->options.threads + 1;
  crew->workers = new_chunk_workers(request, plan, crew->worker_count);
  return crew->workers != nullptr;
}

void start_chunk_crew(ReadRequest *request, ChunkCrew *crew, size_t slots, ChunkWork work,
                      void *context, size_t count, const char *stage) {
  crew->work = work;
  crew->context = context;
  crew->pool =
      chunk_pool_start((size_t)request->options.threads, slots, work, context, crew->starter_busy);
  if (crew->pool != nullptr) chunk_pool_publish(crew->pool, count);
  if (stage != nullptr && request->host.reached != nullptr)
    request->host.reached(request->host.context, stage);
}

void wait_for_chunk(ReadRequest *request, ChunkCrew *crew, size_t k, double done) {
  if (crew->pool == nullptr) {
    crew->work(nullptr, crew->context, k, crew->worker_count - 1);
    return;
  }
  wait_polling(request, crew->pool, k, done);
}

void wait_polling(ReadRequest *request, ChunkPool *pool, size_t k, double done) {
  while (!chunk_pool_wait(pool, k, WAIT_MILLISECONDS)) poll_host_at(request, done);
}

void release_chunk(ChunkCrew *crew, size_t k) {
  if (crew->pool != nullptr) chunk_pool_release(crew->pool, k);
}

bool crew_stopping(const ChunkCrew *crew) {
  return crew->pool != nullptr && chunk_pool_stopping(crew->pool);
}

void end_chunk_round(ChunkCrew *crew) {
  chunk_pool_stop(crew->pool);
  crew->pool = nullptr;
}

void stop_chunk_crew(ChunkCrew *crew) {
  end_chunk_round(crew);  // joins the workers before their memory goes
  free_chunk_workers(crew->workers, crew->worker_count);
  crew->workers = nullptr;
}
