// The .Call routines that read or sniff CSV input: arguments checked and
// settled into a request, and the reader run under unwind protection.
#include "entry.h"

#include <cstring>

#include "read_call.h"
#include "read_options.h"

namespace {

// The input of a checked file or text argument. Text in an encoding other
// than UTF-8 is taken as the bytes R holds, for the reader to convert.
void set_source(ReadSource *input, SEXP file, SEXP text, bool text_is_utf8) {
  if (text != R_NilValue) {
    SEXP element = STRING_ELT(text, 0);
    input->text = text_is_utf8 ? Rf_translateCharUTF8(element) : CHAR(element);
    input->text_len = strlen(input->text);
  } else {
    input->path = Rf_translateChar(STRING_ELT(file, 0));
  }
}

SEXP read_or_sniff(SEXP file, SEXP text, int header, SEXP delimiter, SEXP na, SEXP col_types,
                   int sniff) {
  unsigned char delimiter_byte = check_read_arguments(file, text, delimiter, na, col_types);
  ReadCall call;
  read_call_init(&call);
  set_source(&call.request.input, file, text, true);
  settle_read_options(&call, header, delimiter_byte, na, col_types, sniff);
  return run_read(&call);
}

}  // namespace

extern "C" SEXP C_read_csv(SEXP file, SEXP text, SEXP header, SEXP delimiter, SEXP na,
                           SEXP col_types) {
  if (TYPEOF(header) != LGLSXP || XLENGTH(header) != 1)
    Rf_error("'header' must be TRUE, FALSE or NA");
  int choice = LOGICAL(header)[0];
  if (choice != NA_LOGICAL && choice != 0) choice = 1;
  return read_or_sniff(file, text, choice, delimiter, na, col_types, 0);
}

extern "C" SEXP C_sniff_csv(SEXP file, SEXP text, SEXP delimiter, SEXP na) {
  return read_or_sniff(file, text, NA_INTEGER, delimiter, na, R_NilValue, 1);
}

namespace {

bool has_missing_string(SEXP x) {
  for (R_xlen_t k = 0; k < XLENGTH(x); k++)
    if (STRING_ELT(x, k) == NA_STRING) return true;
  return false;
}

// A string vector option of one element per input, or R_NilValue.
SEXP per_input_strings(SEXP options, const char *name, R_xlen_t count) {
  SEXP value = option_element(options, name);
  if (value != R_NilValue && (TYPEOF(value) != STRSXP || XLENGTH(value) != count))
    Rf_error("Option '%s' has a value the reader cannot take", name);
  return value;
}

// The inputs of `file`, each named in messages by its element; opened at
// its element of the option open_paths unless that is NA (a URL's or a
// connection's copy). Several inputs are listed in the request, the first
// of them current.
void set_file_inputs(ReadCall *call, SEXP file, SEXP options) {
  ReadRequest *request = &call->request;
  R_xlen_t count = XLENGTH(file);
  SEXP open_paths = per_input_strings(options, "open_paths", count);
  ReadSource *inputs = (ReadSource *)R_alloc((size_t)count, sizeof(ReadSource));
  memset(inputs, 0, (size_t)count * sizeof(ReadSource));
  for (R_xlen_t k = 0; k < count; k++) {
    inputs[k].path = Rf_translateChar(STRING_ELT(file, k));
    if (open_paths != R_NilValue && STRING_ELT(open_paths, k) != NA_STRING)
      inputs[k].open_path = Rf_translateChar(STRING_ELT(open_paths, k));
  }
  request->input = inputs[0];
  if (count == 1) {
    if (request->input.open_path == nullptr) request->input.open_path = request->options.open_path;
    request->options.open_path = request->input.open_path;
    return;
  }
  request->inputs = inputs;
  request->input_count = (int64_t)count;
  request->current_input = 0;
}

// The call of read_csv, sniff_csv or read_csv_chunked: `file` one path or
// several, or `text`, and the options list.
void settle_call(ReadCall *call, SEXP file, SEXP text, SEXP options) {
  if ((file == R_NilValue) == (text == R_NilValue))
    Rf_error("Supply exactly one of 'file' and 'text'");
  if (file != R_NilValue &&
      (TYPEOF(file) != STRSXP || XLENGTH(file) < 1 || has_missing_string(file)))
    Rf_error("'file' must be a single non-missing file path, or several");
  if (text != R_NilValue &&
      (TYPEOF(text) != STRSXP || XLENGTH(text) != 1 || STRING_ELT(text, 0) == NA_STRING))
    Rf_error("'text' must be a single non-missing string");
  read_call_init(call);
  settle_read_options_list(call, options);
  if (text != R_NilValue) {
    set_source(&call->request.input, R_NilValue, text, call->request.options.encoding == nullptr);
    return;
  }
  set_file_inputs(call, file, options);
  call->input_names = per_input_strings(options, "input_names", XLENGTH(file));
  if (call->input_names == R_NilValue) call->input_names = file;
  SEXP state = option_element(options, "state");
  if (TYPEOF(state) == ENVSXP) call->input_state = state;
}

}  // namespace

extern "C" SEXP C_read_csv_options(SEXP file, SEXP text, SEXP options) {
  ReadCall call;
  settle_call(&call, file, text, options);
  return run_read(&call);
}

extern "C" SEXP C_read_csv_chunked(SEXP file, SEXP text, SEXP options, SEXP callback,
                                   SEXP chunk_size) {
  ReadCall call;
  settle_call(&call, file, text, options);
  if (!Rf_isFunction(callback)) Rf_error("'callback' must be a function");
  if (TYPEOF(chunk_size) != REALSXP || XLENGTH(chunk_size) != 1 || !R_FINITE(REAL(chunk_size)[0]) ||
      REAL(chunk_size)[0] < 1 || REAL(chunk_size)[0] != (double)(int64_t)REAL(chunk_size)[0])
    Rf_error("'chunk_size' must be a positive whole number");
  if (call.request.options.sniff) Rf_error("A chunked read cannot sniff");
  call.callback = callback;
  call.chunk_size = REAL(chunk_size)[0];
  return run_read(&call);
}
