#include "read/parallel/parallel_fill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "numeric_init.h"
#include "read/column_values.h"
#include "read/parallel/chunk_pool.h"
#include "read/reader_input.h"

namespace {

// Bytes of cell text a batch gathers before it is handed over, unless the
// read asks for other (tests make batches tiny, so that many meet).
constexpr size_t BATCH_BYTES = 1 << 20;
// Cells are found by 32-bit offsets into their batch's text, which holds
// at most this much and one more row (a row has at most 8 MiB).
constexpr double MOST_BATCH_BYTES = 1 << 28;
// How long R's thread waits for a batch before it polls the host: an
// interrupt is seen within about this time.
constexpr int WAIT_MILLISECONDS = 50;

// The length a batch gives a cell that its row lacks (see is_missing_cell):
// NA whatever the NA strings are. No cell is that long.
constexpr uint32_t MISSING_CELL_LENGTH = UINT32_MAX;

inline uint32_t text_length(uint32_t length) { return length == MISSING_CELL_LENGTH ? 0 : length; }

// The rows a worker converts: their cells' bytes, copied out of the
// parser's buffer, and where each cell lies in them.
struct CellBatch {
  int64_t first_row;  // the result row of the batch's first row
  int64_t rows;
  uint32_t *offsets;  // rows x column_count: cell (r, m) starts at text + offsets[r * count + m]
  uint32_t *lengths;
  char *text;
  size_t text_used, text_capacity;
  // Written by the worker: the whole numbers of each of its columns that
  // a double does not hold exactly, and the batch's first fault, if any: a
  // conversion out of memory (`longest` being the row's longest double
  // cell) or a cell that no longer fits its column's type.
  double *inexact_wholes;
  bool out_of_memory;
  bool changed;
  uint64_t longest;
};

}  // namespace

struct ParallelFill {
  ChunkPool *pool;
  // What the workers read, fixed before they start.
  const ColumnStorage *storage;  // each result column's storage
  void *const *data;             // each result column's memory
  double *inexact_wholes;        // each result column's count, added to as batches settle
  NaMatcher na;
  int32_t conversion_mode;
  CellForms forms;                // the read's; each worker rewrites numbers into its own scratch
  char **scratches;               // each worker's, when numbers have other marks
  double *const *zone_fractions;  // each result column's, or null
  int64_t *columns;               // the result columns the workers fill
  int64_t column_count;
  const int64_t *input_columns;  // the input column of each result column
  int64_t rows_capacity;
  size_t batch_bytes;
  // The ring of batches: batch k in slot k % slots.
  CellBatch *batches;
  size_t slots;
  size_t current;   // the batch R's thread fills
  size_t consumed;  // batches before this one are checked and released
};

namespace {

void convert_batch(const ChunkPool *pool, void *context, size_t chunk, size_t worker) {
  ParallelFill *fill = (ParallelFill *)context;
  CellBatch *batch = &fill->batches[chunk % fill->slots];
  const int64_t count = fill->column_count;
  CellForms forms = fill->forms;
  if (fill->scratches != nullptr) forms.scratch = fill->scratches[worker];
  for (int64_t r = 0; r < batch->rows; r++) {
    if (r % 1024 == 1023 && chunk_pool_stopping(pool)) return;
    const uint32_t *offsets = batch->offsets + r * count;
    const uint32_t *lengths = batch->lengths + r * count;
    bool out_of_memory = false;
    bool fits = true;
    for (int64_t m = 0; m < count && fits; m++) {
      const int64_t k = fill->columns[m];
      const char *text = batch->text + offsets[m];
      const uint32_t len = text_length(lengths[m]);
      const bool is_na = lengths[m] == MISSING_CELL_LENGTH || is_na_text(fill->na, text, len);
      fits = store_value(fill->storage[k], fill->data[k], batch->first_row + r, text, len, is_na,
                         fill->conversion_mode, &batch->inexact_wholes[m], &out_of_memory, forms,
                         fill->zone_fractions[k]);
    }
    if (!fits && !out_of_memory) {
      batch->changed = true;
      return;
    }
    if (out_of_memory) {
      // Nothing after this row counts: one thread would stop here.
      batch->out_of_memory = true;
      const ColumnStorage *storage = fill->storage;
      const int64_t *columns = fill->columns;
      batch->longest = 0;
      for (int64_t m = 0; m < count; m++)
        if (storage[columns[m]] == ColumnStorage::real && text_length(lengths[m]) > batch->longest)
          batch->longest = text_length(lengths[m]);
      return;
    }
  }
}

void free_batches(ParallelFill *fill) {
  if (fill->batches == nullptr) return;
  for (size_t s = 0; s < fill->slots; s++) {
    free(fill->batches[s].offsets);
    free(fill->batches[s].lengths);
    free(fill->batches[s].text);
    free(fill->batches[s].inexact_wholes);
  }
  free(fill->batches);
  fill->batches = nullptr;
}

bool allocate_batches(ParallelFill *fill) {
  fill->batches = (CellBatch *)calloc(fill->slots, sizeof(CellBatch));
  if (fill->batches == nullptr) return false;
  size_t cells = (size_t)(fill->rows_capacity * fill->column_count);
  for (size_t s = 0; s < fill->slots; s++) {
    CellBatch &batch = fill->batches[s];
    batch.offsets = (uint32_t *)malloc(cells * sizeof(uint32_t));
    batch.lengths = (uint32_t *)malloc(cells * sizeof(uint32_t));
    batch.text_capacity = fill->batch_bytes + 256;
    batch.text = (char *)malloc(batch.text_capacity);
    batch.inexact_wholes = (double *)calloc((size_t)fill->column_count, sizeof(double));
    if (batch.offsets == nullptr || batch.lengths == nullptr || batch.text == nullptr ||
        batch.inexact_wholes == nullptr)
      return false;
  }
  return true;
}

bool fail_out_of_memory(ReadRequest *request) {
  fail(&request->fault, FaultKind::out_of_memory);
  return false;
}

// Waits for batch k, polling the host between waits, takes its counts and
// releases it. False, with its fault, when it holds one.
bool settle_batch(ReadRequest *request, size_t k) {
  ParallelFill *fill = request->parallel;
  CellBatch &batch = fill->batches[k % fill->slots];
  while (!chunk_pool_wait(fill->pool, k, WAIT_MILLISECONDS))
    poll_host(request, (double)batch.first_row);
  if (batch.out_of_memory) {
    fail(&request->fault, FaultKind::conversion_out_of_memory);
    request->fault.count = (int64_t)batch.longest;
    return false;
  }
  if (batch.changed) return fail_changed_input(request);
  for (int64_t m = 0; m < fill->column_count; m++) {
    fill->inexact_wholes[fill->columns[m]] += batch.inexact_wholes[m];
    batch.inexact_wholes[m] = 0;
  }
  chunk_pool_release(fill->pool, k);
  fill->consumed = k + 1;
  return true;
}

// Hands the current batch to the workers and makes the next slot ready,
// once the batch that used it before has been settled.
bool hand_over(ReadRequest *request) {
  ParallelFill *fill = request->parallel;
  fill->current++;
  chunk_pool_publish(fill->pool, fill->current);
  while (fill->consumed + fill->slots <= fill->current)
    if (!settle_batch(request, fill->consumed)) return false;
  CellBatch &next = fill->batches[fill->current % fill->slots];
  next.rows = 0;
  next.text_used = 0;
  next.out_of_memory = false;
  next.changed = false;
  return true;
}

}  // namespace

bool parallel_fill_start(ReadRequest *request, const ReadPlan *plan, const ColumnSinks *sinks,
                         const ColumnStorage *storage, const NaMatcher *na, int64_t rows) {
  const ReadOptions *options = &request->options;
  request->parallel = nullptr;
  // Batches keep each cell's text, not whether it was quoted, which
  // quoted_text needs: such reads fill on this thread.
  if (options->threads <= 1 || na->quoted_text) return true;
  int64_t count = 0;
  bool has_real = false;
  for (int64_t k = 0; k < plan->result_count; k++) {
    if (storage[k] == ColumnStorage::string) continue;
    count++;
    has_real = has_real || storage[k] == ColumnStorage::real;
  }
  if (count == 0 || (has_real && conversion_calls_r(options->conversion_mode))) return true;
  const size_t batch_bytes = options->chunk_bytes >= 1 && options->chunk_bytes <= MOST_BATCH_BYTES
                                 ? (size_t)options->chunk_bytes
                                 : BATCH_BYTES;
  // Room for the rows of a batch's bytes, at a few bytes per cell.
  const int64_t most_rows = (int64_t)(batch_bytes / (size_t)(4 * count));
  const int64_t rows_capacity = most_rows < 1 ? 1 : most_rows > 65536 ? 65536 : most_rows;
  // Rows that fit one batch would be converted by one worker while this
  // thread waits: starting it, and the batches' memory, would only add
  // time, which many small inputs in one read would pay again and again.
  if (plan->input_rows != nullptr && request->current_input < plan->inputs_read)
    rows = std::min(rows, (int64_t)plan->input_rows[request->current_input]);
  if (rows <= rows_capacity) return true;

  ParallelFill *fill = (ParallelFill *)calloc(1, sizeof(ParallelFill));
  if (fill == nullptr) return fail_out_of_memory(request);
  request->parallel = fill;
  fill->storage = storage;
  fill->data = sinks->data;
  fill->inexact_wholes = sinks->inexact_wholes;
  fill->na = *na;
  fill->conversion_mode = options->conversion_mode;
  fill->forms = plan->forms;
  fill->zone_fractions = sinks->zone_fractions;
  fill->input_columns = plan->result_columns;
  fill->column_count = count;
  fill->columns = (int64_t *)read_alloc(request, (size_t)count, sizeof(int64_t));
  if (fill->columns == nullptr) return false;
  for (int64_t k = 0, m = 0; k < plan->result_count; k++)
    if (storage[k] != ColumnStorage::string) fill->columns[m++] = k;
  fill->batch_bytes = batch_bytes;
  fill->rows_capacity = rows_capacity;
  size_t workers = (size_t)options->threads - 1;
  fill->slots = 2 * workers + 2;
  if (!allocate_batches(fill)) return fail_out_of_memory(request);
  // Room for the longest cell rewritten, as the read's own scratch has.
  if (plan->forms.scratch != nullptr) {
    fill->scratches = (char **)read_alloc(request, workers, sizeof(char *));
    if (fill->scratches == nullptr) return false;
    for (size_t w = 0; w < workers; w++)
      if ((fill->scratches[w] = (char *)read_alloc(request, READER_MAX_RECORD_BYTES + 1, 1)) ==
          nullptr)
        return false;
  }
  // This thread parses on, and makes the strings, while the workers convert.
  fill->pool = chunk_pool_start(workers, fill->slots, convert_batch, fill, true);
  if (fill->pool == nullptr) {
    parallel_fill_release(request);  // this thread converts alone
  } else if (request->host.reached != nullptr) {
    request->host.reached(request->host.context, "second pass converters started");
  }
  return true;
}

bool parallel_fill_row(ReadRequest *request, const vex_cell_info *cells, int64_t i) {
  ParallelFill *fill = request->parallel;
  CellBatch &batch = fill->batches[fill->current % fill->slots];
  const int64_t count = fill->column_count;
  if (batch.rows == 0) batch.first_row = i;
  size_t row_bytes = 0;
  for (int64_t m = 0; m < count; m++)
    row_bytes += (size_t)cells[fill->input_columns[fill->columns[m]]].len;
  if (batch.text_used + row_bytes > batch.text_capacity) {
    // A row longer than the batch holds: only this thread touches the
    // batch until it is handed over.
    size_t capacity = batch.text_used + row_bytes;
    char *text = (char *)realloc(batch.text, capacity);
    if (text == nullptr) return fail_out_of_memory(request);
    batch.text = text;
    batch.text_capacity = capacity;
  }
  uint32_t *offsets = batch.offsets + batch.rows * count;
  uint32_t *lengths = batch.lengths + batch.rows * count;
  for (int64_t m = 0; m < count; m++) {
    const vex_cell_info &cell = cells[fill->input_columns[fill->columns[m]]];
    offsets[m] = (uint32_t)batch.text_used;
    lengths[m] = is_missing_cell(cell) ? MISSING_CELL_LENGTH : (uint32_t)cell.len;
    memcpy(batch.text + batch.text_used, cell.str, (size_t)cell.len);
    batch.text_used += (size_t)cell.len;
  }
  batch.rows++;
  if (batch.rows == fill->rows_capacity || batch.text_used >= fill->batch_bytes)
    return hand_over(request);
  return true;
}

bool parallel_fill_finish(ReadRequest *request) {
  ParallelFill *fill = request->parallel;
  if (fill->batches[fill->current % fill->slots].rows > 0 && !hand_over(request)) return false;
  while (fill->consumed < fill->current)
    if (!settle_batch(request, fill->consumed)) return false;
  return true;
}

void parallel_fill_release(ReadRequest *request) {
  ParallelFill *fill = request->parallel;
  if (fill == nullptr) return;
  chunk_pool_stop(fill->pool);  // joins the workers before their memory goes
  free_batches(fill);
  free(fill);
  request->parallel = nullptr;
}
