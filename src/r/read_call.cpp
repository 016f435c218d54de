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
#include "reader_errors.h"
#include "reader_results.h"
#include "reader_strings.h"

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

// Huge pages for the memory of the number and logical columns.
void advise_column_memory(SEXP result, void **data, int64_t ncol) {
  MemoryBlock *blocks = (MemoryBlock *)R_alloc((size_t)ncol + 1, sizeof(MemoryBlock));
  size_t count = 0;
  for (int64_t j = 0; j < ncol; j++) {
    if (data[j] == nullptr) continue;
    SEXP column = VECTOR_ELT(result, j);
    size_t element = TYPEOF(column) == REALSXP ? sizeof(double) : sizeof(int);
    blocks[count++] = {(char *)data[j], (size_t)XLENGTH(column) * element};
  }
  advise_huge_pages(blocks, count);
}

// Allocates the columns of the plan's types at its row count and returns
// the list that holds them, unprotected, with `sinks` set up over it.
SEXP allocate_columns(const FirstPass *pass, ColumnSinks *sinks, StringColumns *strings) {
  int64_t ncol = pass->result_count;
  R_xlen_t nrow = (R_xlen_t)pass->data_rows;
  SEXP result = PROTECT(Rf_allocVector(VECSXP, ncol));
  sinks->data = (void **)R_alloc((size_t)ncol + 1, sizeof(void *));
  strings->columns = (SEXP *)R_alloc((size_t)ncol + 1, sizeof(SEXP));
  strings->caches = (StringCache *)R_alloc((size_t)ncol + 1, sizeof(StringCache));
  int64_t text_columns = 0;
  for (int64_t j = 0; j < ncol; j++) {
    const ColumnType &type = column_type(pass->types[pass->result_columns[j]]);
    SEXP column = Rf_allocVector(vector_type(type.storage), nrow);
    SET_VECTOR_ELT(result, j, column);
    set_column_class(column, type);
    strings->columns[j] = column;
    switch (TYPEOF(column)) {
      case LGLSXP: sinks->data[j] = LOGICAL(column); break;
      case INTSXP: sinks->data[j] = INTEGER(column); break;
      case REALSXP: sinks->data[j] = REAL(column); break;
      default: sinks->data[j] = nullptr; text_columns++;
    }
  }
  advise_column_memory(result, sinks->data, ncol);
  // Only the character columns get string tables, handed out in column order.
  StringCache *text_caches = allocate_string_caches(text_columns);
  for (int64_t j = 0, k = 0; j < ncol; j++)
    if (sinks->data[j] == nullptr) strings->caches[j] = text_caches[k++];
  sinks->strings = {strings, put_string};
  UNPROTECT(1);
  return result;
}

// ---- The result ------------------------------------------------------------

// Column j's name: the one given, or the plan's.
SEXP column_name(const ReadCall *call, const FirstPass *pass, int64_t j) {
  if (call->col_names != R_NilValue) return STRING_ELT(call->col_names, j);
  return Rf_mkCharLenCE(pass->names.text[j], (int)pass->names.length[j], CE_UTF8);
}

// Every column's name in input order, or the result's columns' names.
SEXP names_vector(const ReadCall *call, const FirstPass *pass, bool result_only) {
  int64_t count = result_only ? pass->result_count : pass->ncol;
  SEXP names = PROTECT(Rf_allocVector(STRSXP, count));
  for (int64_t k = 0; k < count; k++)
    SET_STRING_ELT(names, k, column_name(call, pass, result_only ? pass->result_columns[k] : k));
  UNPROTECT(1);
  return names;
}

SEXP read_data_frame(ReadCall *call, const FirstPass *pass) {
  ColumnSinks sinks;
  StringColumns strings;
  SEXP columns = PROTECT(allocate_columns(pass, &sinks, &strings));
  if (!fill_columns(&call->request, pass, &sinks)) raise_read_fault(&call->request.fault);
  SEXP names = PROTECT(names_vector(call, pass, true));
  make_data_frame(columns, names, pass->data_rows);
  UNPROTECT(2);
  return columns;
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
  FirstPass pass;
  unsigned char other_delimiter;
  if (!plan_read(request, &pass, &other_delimiter)) raise_read_fault(&request->fault);
  if (other_delimiter != 0) suggest_delimiter(other_delimiter);

  const ReadOptions *options = &request->options;
  SEXP result;
  if (options->sniff) {
    SEXP names = PROTECT(pass.ncol != 0 ? names_vector(call, &pass, false) : R_NilValue);
    result = make_sniff_result(pass.effective_header, pass.ncol, pass.data_rows, names, pass.types,
                               options->report_delimiter ? options->delimiter : 0);
    UNPROTECT(1);
  } else if (pass.ncol == 0) {  // nothing but blank rows, or nothing at all
    result = make_empty_data_frame();
  } else {
    result = read_data_frame(call, &pass);
  }
  PROTECT(result);
  release_read(request);
  progress_finish(&call->progress);
  UNPROTECT(1);
  return result;
}

void cleanup(void *data, Rboolean jump) {
  (void)jump;
  ReadCall *call = (ReadCall *)data;
  release_read(&call->request);
  progress_finish(&call->progress);
}

}  // namespace

SEXP run_read(ReadCall *call) {
  ReadRequest *request = &call->request;
  call->progress.enabled = request->options.progress;
  request->input.open_path = request->options.open_path;
  if (request->input.path != nullptr) request->input.spool_directory = spool_directory();
  // Chosen at load; only a caller that reset it through the C API makes the
  // self-test run again.
  if (tolvar_strtod_mode == TOLVAR_STRTOD_UNSET) tolvar_numeric_init();
  request->options.conversion_mode = tolvar_strtod_mode;
  request->host = {call, start_progress, poll};
  SEXP token = PROTECT(R_MakeUnwindCont());
  SEXP result = R_UnwindProtect(read_body, call, cleanup, call, token);
  UNPROTECT(1);
  return result;
}
