// The reader run for R: the host it reports progress and interrupts to,
// the columns it fills, faults raised as R errors, and the result built.
#include "read_call.h"

#include <cstring>

#include <R_ext/Utils.h>

#include "cells/column_types.h"
#include "numeric_init.h"
#include "read/memory_advice.h"
#include "read/reader.h"
#include "read/reader_delimiter.h"
#include "read/reader_pass2.h"
#include "chunk_delivery.h"
#include "column_region.h"
#include "reader_errors.h"
#include "reader_results.h"
#include "reader_strings.h"
#include "reader_suggestions.h"
#include "reader_warnings.h"
#include "test_hook.h"
#include "zone_times.h"

namespace {

// ---- The host ----------------------------------------------------------

void start_progress(void *context, const char *name, double total) {
  progress_start(&((ReadCall *)context)->progress, name, total < 0 ? NA_REAL : total);
}

// Long reads stay interruptible; the bar moves at the same points.
void poll(void *context, double done) {
  R_CheckUserInterrupt();
  progress_update(&((ReadCall *)context)->progress, done);
}

void reached(void *context, const char *stage) {
  (void)context;
  run_test_hook(stage);
}

// The kept numbers of a read into a table go where its number columns
// will lie.
double *kept_room(void *context, int64_t columns, double rows, int64_t *stride) {
  ReadCall *call = (ReadCall *)context;
  if (call->callback != R_NilValue || call->request.options.sniff) return nullptr;
  return map_kept_region(&call->region, columns, rows, stride);
}

// R's session temporary directory, where a spool goes so that it is
// removed with the session whatever happens.
const char *spool_directory() {
  SEXP call = PROTECT(Rf_lang1(Rf_install("tempdir")));
  SEXP dir = PROTECT(Rf_eval(call, R_BaseEnv));
  const char *native = Rf_translateChar(STRING_ELT(dir, 0));
  char *path = R_alloc(strlen(native) + 1, 1);
  strcpy(path, native);
  UNPROTECT(2);
  return path;
}

// ---- The columns ---------------------------------------------------------

SEXPTYPE vector_type(ColumnStorage storage) {
  switch (storage) {
    case ColumnStorage::logical: return LGLSXP;
    case ColumnStorage::integer: return INTSXP;
    case ColumnStorage::string: return STRSXP;
    default: return REALSXP;
  }
}

// The character columns' vectors, and each one's recent strings.
struct StringColumns {
  SEXP *columns;
  StringCache *caches;
};

void put_string(void *context, int64_t column, int64_t row, const char *text, size_t len) {
  StringColumns *strings = (StringColumns *)context;
  SET_STRING_ELT(strings->columns[column], (R_xlen_t)row,
                 text == nullptr ? NA_STRING : column_string(&strings->caches[column], text, len));
}

// Huge pages for the memory of the number and logical columns. The list of
// blocks is released at once, since a chunked read comes here per chunk.
void advise_column_memory(SEXP *columns, void **data, int64_t ncol, bool collapse_gaps) {
  const void *transient = vmaxget();
  MemoryBlock *blocks = (MemoryBlock *)R_alloc((size_t)ncol + 1, sizeof(MemoryBlock));
  size_t count = 0;
  for (int64_t j = 0; j < ncol; j++) {
    if (data[j] == nullptr) continue;
    size_t element = TYPEOF(columns[j]) == REALSXP ? sizeof(double) : sizeof(int);
    blocks[count++] = {(char *)data[j], (size_t)XLENGTH(columns[j]) * element};
  }
  advise_huge_pages(blocks, count, collapse_gaps);
  vmaxset(transient);
}

// The result's columns: set up once for the read, then allocated for the
// whole table or afresh for each chunk.
struct ResultColumns {
  ColumnSinks sinks;
  StringColumns strings;
  ColumnStorage *storage;
  bool with_id;       // the list starts with the column of each row's input
  bool *in_region;    // the column is filled in the call's region, made a vector after
  size_t *kept_part;  // the region's part of an in_region column, when it holds kept columns
  SEXP list;          // the latest columns allocated
  SEXP id_column;     // its id column, else R_NilValue
  const ReadOptions *options;
};

// `rows` is the most rows a set of columns holds: the table's, or a chunk's.
void set_up_columns(const ReadCall *call, const ReadPlan *plan, double rows,
                    ResultColumns *result) {
  int64_t ncol = plan->result_count;
  result->with_id = call->id_name != nullptr;
  result->sinks.data = (void **)R_alloc((size_t)ncol + 1, sizeof(void *));
  result->strings.columns = (SEXP *)R_alloc((size_t)ncol + 1, sizeof(SEXP));
  result->strings.caches = (StringCache *)R_alloc((size_t)ncol + 1, sizeof(StringCache));
  result->storage = (ColumnStorage *)R_alloc((size_t)ncol + 1, sizeof(ColumnStorage));
  result->in_region = (bool *)R_alloc((size_t)ncol + 1, sizeof(bool));
  memset(result->in_region, 0, ((size_t)ncol + 1) * sizeof(bool));
  result->kept_part = (size_t *)R_alloc((size_t)ncol + 1, sizeof(size_t));
  int64_t text_columns = 0;
  for (int64_t j = 0; j < ncol; j++) {
    result->storage[j] = column_type(plan->types[plan->result_columns[j]]).storage;
    if (result->storage[j] == ColumnStorage::string) text_columns++;
  }
  // Only the character columns get string tables, handed out in column order.
  StringCache *text_caches = allocate_string_caches(text_columns, rows);
  for (int64_t j = 0, k = 0; j < ncol; j++)
    if (result->storage[j] == ColumnStorage::string) result->strings.caches[j] = text_caches[k++];
  result->sinks.strings = {&result->strings, put_string};
  result->sinks.inexact_wholes = (double *)R_alloc((size_t)ncol + 1, sizeof(double));
  memset(result->sinks.inexact_wholes, 0, ((size_t)ncol + 1) * sizeof(double));
  result->sinks.zone_fractions = (double **)R_alloc((size_t)ncol + 1, sizeof(double *));
  result->options = &call->request.options;
  result->list = R_NilValue;
  result->id_column = R_NilValue;
}

bool is_number_storage(ColumnStorage storage) {
  return storage == ColumnStorage::integer || storage == ColumnStorage::real;
}

// Column j is filled at `data`, in the region, and made a vector after.
void place_column(ResultColumns *result, int64_t j, void *data) {
  result->in_region[j] = true;
  result->sinks.data[j] = data;
  result->sinks.zone_fractions[j] = nullptr;
  result->strings.columns[j] = R_NilValue;
}

// The number columns where the first pass kept their values: each in the
// part of its place among the checked columns.
void place_kept_columns(const ReadPlan *plan, ResultColumns *result, ColumnRegion *region) {
  int64_t *checked_position = (int64_t *)R_alloc((size_t)plan->ncol + 1, sizeof(int64_t));
  for (int64_t c = 0; c < plan->checked_count; c++) checked_position[plan->checked[c]] = c;
  for (int64_t j = 0; j < plan->result_count; j++) {
    if (!is_number_storage(result->storage[j])) continue;
    result->kept_part[j] = (size_t)checked_position[plan->result_columns[j]];
    place_column(result, j, kept_part_data(region, result->kept_part[j]));
  }
}

// Lays the number columns out in `region`, when there is one and it can be
// mapped: they become vectors once filled (make_region_columns).
bool place_in_region(const ReadPlan *plan, ResultColumns *result, R_xlen_t nrow,
                     ColumnRegion *region) {
  if (region == nullptr) return false;
  if (region_holds_kept(region)) {
    place_kept_columns(plan, result, region);
    return true;
  }
  const void *transient = vmaxget();
  int64_t ncol = plan->result_count;
  SEXPTYPE *types = (SEXPTYPE *)R_alloc((size_t)ncol + 1, sizeof(SEXPTYPE));
  void **data = (void **)R_alloc((size_t)ncol + 1, sizeof(void *));
  size_t count = 0;
  for (int64_t j = 0; j < ncol; j++)
    if (is_number_storage(result->storage[j])) types[count++] = vector_type(result->storage[j]);
  bool placed = map_column_region(region, types, count, nrow, data);
  for (int64_t j = 0, k = 0; placed && j < ncol; j++)
    if (is_number_storage(result->storage[j])) place_column(result, j, data[k++]);
  vmaxset(transient);
  return placed;
}

// Allocates every result column with `nrow` rows and returns the list that
// holds them, unprotected, with the sinks pointing into it. With a region,
// the number columns are laid out there instead and left out of the list.
SEXP allocate_columns(const ReadPlan *plan, ResultColumns *result, R_xlen_t nrow,
                      ColumnRegion *region = nullptr) {
  int64_t ncol = plan->result_count;
  int64_t first = result->with_id ? 1 : 0;
  SEXP list = PROTECT(Rf_allocVector(VECSXP, ncol + first));
  result->list = list;
  if (first) {
    result->id_column = Rf_allocVector(STRSXP, nrow);
    SET_VECTOR_ELT(list, 0, result->id_column);
  }
  const bool placed = place_in_region(plan, result, nrow, region);
  for (int64_t j = 0; j < ncol; j++) {
    if (result->in_region[j]) continue;
    const ColumnType &type = column_type(plan->types[plan->result_columns[j]]);
    SEXP column = Rf_allocVector(vector_type(type.storage), nrow);
    SET_VECTOR_ELT(list, j + first, column);
    set_column_class(column, type, result->options->time_zone);
    result->sinks.zone_fractions[j] = nullptr;
    if (type.storage == ColumnStorage::datetime && result->options->zoned)
      result->sinks.zone_fractions[j] = (double *)R_alloc((size_t)nrow + 1, sizeof(double));
    result->strings.columns[j] = column;
    switch (TYPEOF(column)) {
      case LGLSXP: result->sinks.data[j] = LOGICAL(column); break;
      case INTSXP: result->sinks.data[j] = INTEGER(column); break;
      case REALSXP: result->sinks.data[j] = REAL(column); break;
      default: result->sinks.data[j] = nullptr;
    }
    // The strings a table holds were kept alive by the columns of an
    // earlier chunk, which R may since have collected.
    if (result->storage[j] == ColumnStorage::string) clear_string_cache(&result->strings.caches[j]);
  }
  if (!placed)
    advise_column_memory(result->strings.columns, result->sinks.data, ncol,
                         !fills_from_kept_numbers(plan));
  UNPROTECT(1);
  return list;
}

// The number columns laid out in the region, filled, made vectors in the
// list, in column order.
void make_region_columns(const ReadPlan *plan, ResultColumns *result, R_xlen_t nrow,
                         ColumnRegion *region) {
  const int64_t first = result->with_id ? 1 : 0;
  for (int64_t j = 0; j < plan->result_count; j++) {
    if (!result->in_region[j]) continue;
    const ColumnType &type = column_type(plan->types[plan->result_columns[j]]);
    const SEXPTYPE vector = vector_type(type.storage);
    SEXP column = region_holds_kept(region)
                      ? take_kept_part(region, result->kept_part[j], vector, nrow)
                      : take_region_vector(region, vector, nrow);
    SET_VECTOR_ELT(result->list, j + first, column);
    set_column_class(column, type, result->options->time_zone);
    result->strings.columns[j] = column;
  }
}

// Rows `at` to `at` + `count` - 1 of the id column hold input `index`.
void fill_id_column(const ReadCall *call, const ResultColumns *result, int64_t index, int64_t at,
                    int64_t count) {
  if (result->id_column == R_NilValue) return;
  SEXP name = call->input_names != R_NilValue ? STRING_ELT(call->input_names, index) : NA_STRING;
  for (int64_t i = at; i < at + count; i++) SET_STRING_ELT(result->id_column, (R_xlen_t)i, name);
}

// Raises the read's fault as an R error, telling R first which input it is
// about, so that a message about one of several inputs can name it.
[[noreturn]] void raise_call_fault(const ReadCall *call) {
  mark_current_input(call->input_state, call->request.current_input);
  raise_read_fault(&call->request.fault);
}

// ---- The result ------------------------------------------------------------

// Column j's name: the one given, or the plan's.
}  // namespace

// The date-times of a zone other than UTC in the latest columns, whose
// first row is data row `first_row` of the table, placed by R's
// conversion. A wall-clock time that R has no instant for is the usual
// parse error.
static void place_zone_times(ReadCall *call, const ReadPlan *plan, const ResultColumns *result,
                             double first_row) {
  ReadRequest *request = &call->request;
  for (int64_t j = 0; j < plan->result_count; j++) {
    if (result->sinks.zone_fractions[j] == nullptr) continue;
    SEXP column = VECTOR_ELT(result->list, j + (result->with_id ? 1 : 0));
    R_xlen_t unplaced =
        resolve_zone_times(column, result->sinks.zone_fractions[j], request->options.time_zone);
    if (unplaced < 0) continue;
    fail_cell_value(request, plan, j, first_row + (double)unplaced);
    raise_call_fault(call);
  }
}

namespace {

SEXP column_name(const ReadCall *call, const ReadPlan *plan, int64_t j) {
  if (call->col_names != R_NilValue) return STRING_ELT(call->col_names, j);
  return Rf_mkCharLenCE(plan->names.text[j], (int)plan->names.length[j], CE_UTF8);
}

// Every column's name in input order, or the result's columns' names after
// the id column's, when there is one.
SEXP names_vector(const ReadCall *call, const ReadPlan *plan, bool result_only) {
  int64_t first = result_only && call->id_name != nullptr ? 1 : 0;
  int64_t count = result_only ? plan->result_count : plan->ncol;
  SEXP names = PROTECT(Rf_allocVector(STRSXP, count + first));
  if (first) SET_STRING_ELT(names, 0, Rf_mkCharCE(call->id_name, CE_UTF8));
  for (int64_t k = 0; k < count; k++)
    SET_STRING_ELT(names, k + first,
                   column_name(call, plan, result_only ? plan->result_columns[k] : k));
  UNPROTECT(1);
  return names;
}

SEXP read_data_frame(ReadCall *call, const ReadPlan *plan) {
  ResultColumns result;
  set_up_columns(call, plan, plan->data_rows, &result);
  const R_xlen_t nrow = (R_xlen_t)plan->data_rows;
  // The number columns go in a region of the call's own and become vectors
  // once filled: from the kept values, or by the second pass. R counts none
  // of that memory, so the strings a second pass makes beside them do not
  // make R collect for it (on a table of text and numbers on two threads,
  // one collection of every young string fewer).
  ColumnRegion *region = &call->region;
  // The kept values lie in the region only while the read keeps them there;
  // else the region is laid out afresh for the second pass, and a table of
  // no rows gets vectors of R's own.
  if (region_holds_kept(region) &&
      (!fills_from_kept_numbers(plan) || plan->kept->direct == nullptr || nrow == 0))
    release_column_region(region);
  SEXP columns = PROTECT(allocate_columns(plan, &result, nrow, region));
  run_test_hook("between passes");
  if (!fill_columns(&call->request, plan, &result.sinks)) raise_call_fault(call);
  make_region_columns(plan, &result, nrow, region);
  place_zone_times(call, plan, &result, 0);
  for (int64_t k = 0, at = 0; k < plan->inputs_read; k++) {
    fill_id_column(call, &result, k, at, (int64_t)plan->input_rows[k]);
    at += (int64_t)plan->input_rows[k];
  }
  SEXP names = PROTECT(names_vector(call, plan, true));
  make_data_frame(columns, names, plan->data_rows);
  warn_inexact_whole_numbers(names, result.with_id ? 1 : 0, result.sinks.inexact_wholes);
  UNPROTECT(2);
  return columns;
}

// Rows handed on between two garbage collections of a chunked read.
constexpr int64_t COLLECTION_ROWS = 100000;

// The chunks the callback let go of are garbage, but R collects it only once
// its heap has grown well past what it holds, which would let the memory of
// a chunked read grow to several chunks' worth. A collection after every
// COLLECTION_ROWS rows (after each chunk of the default size) frees them
// while only the next chunk is being filled; smaller chunks share one.
void collect_chunks(int64_t *rows_since_collection, int64_t rows) {
  *rows_since_collection += rows;
  if (*rows_since_collection < COLLECTION_ROWS) return;
  *rows_since_collection = 0;
  R_gc();
}

// Rows in the chunk that starts after `delivered` rows of the table.
R_xlen_t chunk_rows(const ReadPlan *plan, double chunk_size, double delivered) {
  double left = plan->data_rows - delivered;
  return (R_xlen_t)(left < chunk_size ? left : chunk_size);
}

// The second pass in chunks: one chunk's columns at a time, filled across
// the inputs and handed to the callback once full. An empty table is
// handed on as one chunk without rows, so that the callback sees its
// columns. Stops early when the callback returns FALSE; whatever is open
// then is released with the read.
void deliver_chunks(ReadCall *call, const ReadPlan *plan) {
  ReadRequest *request = &call->request;
  ResultColumns result;
  set_up_columns(call, plan,
                 plan->data_rows < call->chunk_size ? plan->data_rows : call->chunk_size, &result);
  SEXP names = PROTECT(names_vector(call, plan, true));
  double delivered = 0;
  int64_t length = chunk_rows(plan, call->chunk_size, delivered), in_chunk = 0;
  int64_t rows_since_collection = 0;
  PROTECT_INDEX slot;
  PROTECT_WITH_INDEX(allocate_columns(plan, &result, length), &slot);
  run_test_hook("between passes");
  for (int64_t k = 0; k < plan->inputs_read; k++) {
    InputFill fill;
    if (!start_input_fill(request, plan, k, &fill)) raise_call_fault(call);
    while (!fill.done) {
      if (in_chunk == length && fill.rows_filled < fill.rows_expected) {
        place_zone_times(call, plan, &result, delivered);
        if (!deliver_chunk(call->callback, result.list, names, (double)length, delivered + 1)) {
          UNPROTECT(2);
          return;
        }
        delivered += (double)length;
        collect_chunks(&rows_since_collection, length);
        length = chunk_rows(plan, call->chunk_size, delivered);
        in_chunk = 0;
        REPROTECT(allocate_columns(plan, &result, length), slot);
      }
      int64_t before = in_chunk;
      if (!fill_rows(request, plan, &result.sinks, &fill, in_chunk, length - in_chunk, &in_chunk))
        raise_call_fault(call);
      fill_id_column(call, &result, k, before, in_chunk - before);
    }
  }
  place_zone_times(call, plan, &result, delivered);
  deliver_chunk(call->callback, result.list, names, (double)length, delivered + 1);
  warn_inexact_whole_numbers(names, result.with_id ? 1 : 0, result.sinks.inexact_wholes);
  UNPROTECT(2);
}

// One column, although the first records split evenly on another delimiter.
void suggest_delimiter(unsigned char other) {
  char buffer[3];
  const char *text = delimiter_text(other, buffer);
  Rf_warning("read 1 column; the first rows split evenly on \"%s\": use delim = \"%s\"?", text,
             text);
}

SEXP read_body(void *data) {
  ReadCall *call = (ReadCall *)data;
  ReadRequest *request = &call->request;
  ReadPlan plan;
  unsigned char other_delimiter;
  // A read into one table may take its numbers from the first pass; chunks
  // handed on are filled a range of rows at a time, by the second.
  request->options.keep_numbers = !request->options.sniff && call->callback == R_NilValue;
  if (!plan_read(request, &plan, &other_delimiter)) raise_call_fault(call);
  if (other_delimiter != 0) suggest_delimiter(other_delimiter);
  suggest_decimal_comma(&plan);

  const ReadOptions *options = &request->options;
  SEXP result;
  if (options->sniff) {
    SEXP names = PROTECT(plan.ncol != 0 ? names_vector(call, &plan, false) : R_NilValue);
    result = make_sniff_result(plan.effective_header, plan.ncol, plan.data_rows, names, plan.types,
                               options->report_delimiter ? plan.delimiter : 0);
    UNPROTECT(1);
  } else if (plan.ncol == 0) {  // nothing but blank rows, or nothing at all
    result = make_empty_data_frame();
  } else if (call->callback != R_NilValue) {
    deliver_chunks(call, &plan);
    result = R_NilValue;
  } else {
    result = read_data_frame(call, &plan);
  }
  PROTECT(result);
  // An input without columns is one chunk without them.
  if (call->callback != R_NilValue && !options->sniff && plan.ncol == 0)
    deliver_chunk(call->callback, result, PROTECT(Rf_allocVector(STRSXP, 0)), 0, 1);
  release_read(request);
  release_column_region(&call->region);
  progress_finish(&call->progress);
  UNPROTECT(call->callback != R_NilValue && !options->sniff && plan.ncol == 0 ? 2 : 1);
  return call->callback != R_NilValue ? R_NilValue : result;
}

void cleanup(void *data, Rboolean jump) {
  (void)jump;
  ReadCall *call = (ReadCall *)data;
  release_read(&call->request);
  release_column_region(&call->region);
  progress_finish(&call->progress);
}

}  // namespace

void read_call_init(ReadCall *call) {
  memset(call, 0, sizeof *call);
  call->col_names = R_NilValue;
  call->input_names = R_NilValue;
  call->input_state = R_NilValue;
  call->callback = R_NilValue;
}

SEXP run_read(ReadCall *call) {
  ReadRequest *request = &call->request;
  call->progress.enabled = request->options.progress;
  if (request->inputs == nullptr) request->input.open_path = request->options.open_path;
  if (request->input.path != nullptr) request->input.spool_directory = spool_directory();
  for (int64_t k = 0; request->inputs != nullptr && k < request->input_count; k++)
    request->inputs[k].spool_directory = request->input.spool_directory;
  // Chosen at load; only a caller that reset it through the C API makes the
  // self-test run again.
  if (tolvar_strtod_mode == TOLVAR_STRTOD_UNSET) tolvar_numeric_init();
  request->options.conversion_mode = tolvar_strtod_mode;
  request->host = {call, start_progress, poll, reached, kept_room};
  SEXP token = PROTECT(R_MakeUnwindCont());
  SEXP result = R_UnwindProtect(read_body, call, cleanup, call, token);
  UNPROTECT(1);
  return result;
}
