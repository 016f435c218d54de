// The .Call routine of write_csv(): reads the data frame's columns and the
// options on R's main thread, and drives the R-free writer over them: the
// header, then batches of rows formatted into one bounded buffer (by worker
// threads where asked), each written to the sink before the next is made.
#include "write_csv.h"

#include <R_ext/Memory.h>
#include <R_ext/Utils.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "decimal.h"
#include "numeric/numeric_internal.h"
#include "r/reader_progress.h"
#include "write/output_sink.h"
#include "write/write_table.h"

namespace {

// The column kinds as write_csv()'s R code names them, in WriteKind order.
const char *const kKindNames[] = {"logical",  "integer",   "double", "date",
                                  "datetime", "integer64", "string", "factor"};

// Each batch's text is kept below about this many bytes for every thread,
// and the texts of its string cells below kBatchTextCells, so that memory
// stays bounded whatever the size of the data frame.
constexpr size_t kBatchBytesPerThread = size_t(4) << 20;
constexpr size_t kBatchTextCells = size_t(1) << 18;
// Beyond 8 threads the batch grows no more (32 MiB), so that memory stays
// within its bound however many threads format it.
constexpr int kMostBatchShares = 8;

// Writes to an R connection through an R function of one raw vector.
struct ConnectionWriter : ByteWriter {
  SEXP write_function;
  bool write(const char *data, size_t len) override {
    if (len == 0) return true;
    SEXP chunk = PROTECT(Rf_allocVector(RAWSXP, (R_xlen_t)len));
    memcpy(RAW(chunk), data, len);
    SEXP call = PROTECT(Rf_lang2(write_function, chunk));
    Rf_eval(call, R_GlobalEnv);
    UNPROTECT(2);
    return true;
  }
};

// Everything one call holds that must be released however it ends; a
// plain record, which the unwind clean-up releases.
struct WriteJob {
  SEXP frame, kinds, names, options;
  const char *path;  // the target, in the native encoding; null for a connection
  SEXP write_function;
  OutputSink sink;
  ConnectionWriter *connection;
  char *buffer;
  size_t buffer_capacity;
  size_t *row_bounds;  // the bounds of the rows of the current batch
  ReadProgress progress;
};

SEXP option(SEXP options, const char *name) {
  SEXP names = Rf_getAttrib(options, R_NamesSymbol);
  for (R_xlen_t k = 0; k < XLENGTH(options); k++)
    if (strcmp(CHAR(STRING_ELT(names, k)), name) == 0) return VECTOR_ELT(options, k);
  Rf_error("write_csv() was called without option '%s'", name);
}

TextCell utf8_text(SEXP string) {
  if (string == NA_STRING) return {nullptr, 0};
  // UTF-8 strings are used where R keeps them, and so are ASCII ones,
  // which translation hands back as they are; others are translated, into
  // memory R releases at the end of the batch.
  if (Rf_getCharCE(string) == CE_UTF8) return {CHAR(string), (size_t)LENGTH(string)};
  const char *text = Rf_translateCharUTF8(string);
  return {text, strlen(text)};
}

TextCell option_text(SEXP options, const char *name) {
  return utf8_text(STRING_ELT(option(options, name), 0));
}

double read_back_in_force(const char *text, size_t len) {
  return tolvar::convert_in_mode(tolvar_strtod_mode, text, len);
}

WriteKind kind_of(SEXP kinds, R_xlen_t j) {
  const char *name = CHAR(STRING_ELT(kinds, j));
  for (int k = 0; k < 8; k++)
    if (strcmp(name, kKindNames[k]) == 0) return static_cast<WriteKind>(k);
  Rf_error("write_csv() was given an unknown column kind \"%s\"", name);
}

void ensure_buffer(WriteJob *job, size_t bytes) {
  if (bytes <= job->buffer_capacity) return;
  char *grown = static_cast<char *>(realloc(job->buffer, bytes));
  if (grown == nullptr)
    Rf_error("Cannot write CSV: out of memory for a buffer of %.0f bytes", (double)bytes);
  job->buffer = grown;
  job->buffer_capacity = bytes;
}

[[noreturn]] void raise_write_failure(WriteJob *job) {
  if (job->path != nullptr) Rf_error("Cannot write CSV file: %s: %s", job->path, job->sink.reason);
  Rf_error("Cannot write CSV to the connection: %s", job->sink.reason);
}

void write_bytes(WriteJob *job, const char *data, size_t len) {
  if (!sink_write(&job->sink, data, len)) raise_write_failure(job);
}

void write_header(WriteJob *job, const WriteLayout &layout) {
  const R_xlen_t count = XLENGTH(job->names);
  TextCell *names = (TextCell *)R_alloc((size_t)count + 1, sizeof(TextCell));
  for (R_xlen_t j = 0; j < count; j++) names[j] = utf8_text(STRING_ELT(job->names, j));
  ensure_buffer(job, header_text_bound(names, count, layout));
  write_bytes(job, job->buffer, format_header(names, count, layout, job->buffer));
}

// The columns as the writer reads them; string columns get an array for
// the texts of a batch, of `batch_rows` entries.
WriteColumn *extract_columns(WriteJob *job, int64_t batch_rows) {
  const R_xlen_t count = XLENGTH(job->frame);
  WriteColumn *columns = (WriteColumn *)R_alloc((size_t)count + 1, sizeof(WriteColumn));
  for (R_xlen_t j = 0; j < count; j++) {
    SEXP column = VECTOR_ELT(job->frame, j);
    WriteColumn &out = columns[j];
    out.kind = kind_of(job->kinds, j);
    out.values = nullptr;
    out.texts = nullptr;
    out.level_count = 0;
    switch (out.kind) {
      case WriteKind::logical:
      case WriteKind::integer:
      case WriteKind::factor: out.values = INTEGER(column); break;
      case WriteKind::string:
        out.texts = (TextCell *)R_alloc((size_t)batch_rows, sizeof(TextCell));
        break;
      default: out.values = REAL(column); break;
    }
    if (out.kind == WriteKind::factor) {
      SEXP levels = Rf_getAttrib(column, R_LevelsSymbol);
      out.level_count = levels == R_NilValue ? 0 : XLENGTH(levels);
      TextCell *texts = (TextCell *)R_alloc((size_t)out.level_count + 1, sizeof(TextCell));
      for (R_xlen_t k = 0; k < out.level_count; k++) texts[k] = utf8_text(STRING_ELT(levels, k));
      out.texts = texts;
    }
  }
  return columns;
}

// The rows from `first` of the next batch: their string texts gathered,
// until the bounds reach `budget` bytes or `batch_rows` rows. Returns the
// end of the batch; the bounds of its rows go to job->row_bounds.
int64_t gather_batch(WriteJob *job, WriteTable *table, int64_t first, int64_t rows,
                     int64_t batch_rows, size_t budget, size_t *total) {
  table->batch_first = first;
  WriteColumn *columns = const_cast<WriteColumn *>(table->columns);
  size_t sum = 0;
  int64_t row = first;
  while (row < rows && row - first < batch_rows && (row == first || sum < budget)) {
    for (int64_t j = 0; j < table->column_count; j++) {
      if (columns[j].kind != WriteKind::string) continue;
      const_cast<TextCell *>(columns[j].texts)[row - first] =
          utf8_text(STRING_ELT(VECTOR_ELT(job->frame, j), row));
    }
    const size_t bound = row_text_bound(*table, row);
    job->row_bounds[row - first] = bound;
    sum += bound;
    row++;
  }
  *total = sum;
  return row;
}

SEXP write_body(void *data) {
  WriteJob *job = static_cast<WriteJob *>(data);
  SEXP options = job->options;

  WriteLayout layout;
  layout.delimiter = (unsigned char)CHAR(STRING_ELT(option(options, "delim"), 0))[0];
  layout.na = option_text(options, "na");
  layout.eol = option_text(options, "eol");
  layout.quote = strcmp(CHAR(STRING_ELT(option(options, "quote"), 0)), "all") == 0
                     ? QuoteRule::all
                     : QuoteRule::needed;
  prepare_layout(&layout);
  const int threads = Rf_asInteger(option(options, "threads"));
  // Doubles are checked against the reader's own conversion where it runs
  // without R; R's own converter may run on the main thread alone.
  tolvar_as_double("0", 1);
  const bool computed = tolvar_strtod_mode != TOLVAR_STRTOD_R;
  layout.read_back = computed ? read_back_in_force : threads <= 1 ? tolvar_as_double : nullptr;

  const bool append = Rf_asLogical(option(options, "append")) == TRUE;
  const Compression format =
      job->path != nullptr ? compression_of_path(job->path) : Compression::none;
  if (job->path != nullptr) {
    const bool header_due = !append || file_is_empty_or_absent(job->path);
    if (!sink_open_path(&job->sink, job->path, append, format)) raise_write_failure(job);
    if (!header_due) job->names = R_NilValue;
  } else {
    // Whether a connection already holds rows is not known: appending to
    // one adds rows alone.
    if (append) job->names = R_NilValue;
    job->connection = new (std::nothrow) ConnectionWriter();
    if (job->connection == nullptr) Rf_error("Cannot write CSV: out of memory");
    job->connection->write_function = job->write_function;
    if (!sink_open_writer(&job->sink, job->connection, format)) raise_write_failure(job);
  }
  if (Rf_asLogical(option(options, "col_names")) == TRUE && job->names != R_NilValue)
    write_header(job, layout);

  const int64_t column_count = XLENGTH(job->frame);
  const int64_t rows = column_count == 0 ? 0 : XLENGTH(VECTOR_ELT(job->frame, 0));
  int64_t string_columns = 0;
  for (int64_t j = 0; j < column_count; j++)
    string_columns += kind_of(job->kinds, j) == WriteKind::string;
  int64_t batch_rows = string_columns == 0 ? (int64_t)kBatchTextCells
                                           : (int64_t)(kBatchTextCells / (size_t)string_columns);
  if (batch_rows < 1) batch_rows = 1;
  WriteTable table;
  table.columns = extract_columns(job, batch_rows);
  table.column_count = column_count;
  table.layout = layout;
  job->row_bounds = (size_t *)malloc((size_t)batch_rows * sizeof(size_t));
  if (job->row_bounds == nullptr) Rf_error("Cannot write CSV: out of memory");

  const size_t share = threads < 1 ? 1 : threads > kMostBatchShares ? kMostBatchShares : threads;
  const size_t budget = kBatchBytesPerThread * share;
  progress_start(&job->progress, "Writing", (double)rows);
  for (int64_t first = 0; first < rows;) {
    const void *vmax = vmaxget();
    size_t bound;
    const int64_t end = gather_batch(job, &table, first, rows, batch_rows, budget, &bound);
    ensure_buffer(job, bound);
    bool formatted = true;
    size_t len = 0;
    try {
      len = format_rows_in_parallel(table, first, end, job->row_bounds, threads, job->buffer);
    } catch (...) {
      formatted = false;
    }
    if (!formatted) Rf_error("Cannot write CSV: out of memory while formatting rows");
    write_bytes(job, job->buffer, len);
    vmaxset(vmax);
    first = end;
    progress_update(&job->progress, (double)first);
    R_CheckUserInterrupt();
  }
  progress_finish(&job->progress);
  if (!sink_finish(&job->sink)) raise_write_failure(job);
  return R_NilValue;
}

void release_job(void *data, Rboolean /* jump */) {
  WriteJob *job = static_cast<WriteJob *>(data);
  progress_finish(&job->progress);
  sink_release(&job->sink);
  delete job->connection;
  job->connection = nullptr;
  free(job->buffer);
  job->buffer = nullptr;
  free(job->row_bounds);
  job->row_bounds = nullptr;
}

}  // namespace

extern "C" SEXP C_write_csv(SEXP frame, SEXP kinds, SEXP names, SEXP file, SEXP write_function,
                            SEXP options) {
  if (TYPEOF(frame) != VECSXP || TYPEOF(kinds) != STRSXP || XLENGTH(kinds) != XLENGTH(frame) ||
      TYPEOF(names) != STRSXP || TYPEOF(options) != VECSXP)
    Rf_error("write_csv() was given columns it cannot take");
  WriteJob job;
  memset(&job, 0, sizeof job);
  job.frame = frame;
  job.kinds = kinds;
  job.names = names;
  job.options = options;
  job.write_function = write_function;
  if (file != R_NilValue) job.path = Rf_translateChar(STRING_ELT(file, 0));
  sink_init(&job.sink);
  job.progress.enabled = Rf_asLogical(option(options, "progress")) == TRUE;
  SEXP token = PROTECT(R_MakeUnwindCont());
  R_UnwindProtect(write_body, &job, release_job, &job, token);
  UNPROTECT(1);
  return R_NilValue;
}
