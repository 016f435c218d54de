// The .Call routines that read or sniff CSV input: arguments checked and
// settled into a request, and the reader run under unwind protection.
#include "entry.h"

#include <cstring>

#include "read/read_request.h"
#include "read/reader.h"

namespace {

// The input of a checked file or text argument. Text in an encoding other
// than UTF-8 is taken as the bytes R holds, for the reader to convert.
void set_source(ReadInput *input, SEXP file, SEXP text, bool text_is_utf8) {
  if (text != R_NilValue) {
    SEXP element = STRING_ELT(text, 0);
    input->name = NA_STRING;
    input->text = text_is_utf8 ? Rf_translateCharUTF8(element) : CHAR(element);
    input->text_len = strlen(input->text);
  } else {
    input->name = STRING_ELT(file, 0);
    input->path = Rf_translateChar(STRING_ELT(file, 0));
  }
}

// A request of one input, the file or the text.
void set_single_input(ReadRequest *request, SEXP file, SEXP text, bool text_is_utf8) {
  request->inputs = (ReadInput *)R_alloc(1, sizeof(ReadInput));
  memset(request->inputs, 0, sizeof(ReadInput));
  request->input_count = 1;
  set_source(request->inputs, file, text, text_is_utf8);
  request->inputs->open_path = request->options.open_path;
}

// A request of every file in `file`: each named in messages by its element,
// and given in the id column as the element of the options' input_names
// (the paths as the caller wrote them); each opened at its element of
// open_paths when that is not NA (a URL's or connection's copy).
void set_file_inputs(ReadRequest *request, SEXP file, SEXP options) {
  R_xlen_t count = XLENGTH(file);
  SEXP open_paths = option_element(options, "open_paths");
  SEXP input_names = option_element(options, "input_names");
  if (open_paths != R_NilValue && (TYPEOF(open_paths) != STRSXP || XLENGTH(open_paths) != count))
    Rf_error("Option 'open_paths' has a value the reader cannot take");
  if (input_names != R_NilValue && (TYPEOF(input_names) != STRSXP || XLENGTH(input_names) != count))
    Rf_error("Option 'input_names' has a value the reader cannot take");
  request->inputs = (ReadInput *)R_alloc((size_t)count, sizeof(ReadInput));
  memset(request->inputs, 0, (size_t)count * sizeof(ReadInput));
  request->input_count = (int64_t)count;
  for (R_xlen_t k = 0; k < count; k++) {
    ReadInput *input = &request->inputs[k];
    input->path = Rf_translateChar(STRING_ELT(file, k));
    input->name = input_names != R_NilValue ? STRING_ELT(input_names, k) : STRING_ELT(file, k);
    if (open_paths != R_NilValue && STRING_ELT(open_paths, k) != NA_STRING)
      input->open_path = Rf_translateChar(STRING_ELT(open_paths, k));
    else if (count == 1)
      input->open_path = request->options.open_path;
  }
  SEXP state = option_element(options, "state");
  request->input_state = TYPEOF(state) == ENVSXP ? state : R_NilValue;
}

// From here on a parser or a file may be open: every R error and every
// interrupt inside the reader, and in a chunk's callback, passes through
// cleanup_request.
SEXP run_reader(ReadRequest *request) {
  for (int64_t k = 0; k < request->input_count; k++)
    request->inputs[k].progress.enabled = request->options.progress;
  SEXP token = PROTECT(R_MakeUnwindCont());
  SEXP result = R_UnwindProtect(read_csv_body, request, cleanup_request, request, token);
  UNPROTECT(1);
  return result;
}

SEXP read_or_sniff(SEXP file, SEXP text, int header, SEXP delimiter, SEXP na, SEXP col_types,
                   int sniff) {
  unsigned char delimiter_byte = check_read_arguments(file, text, delimiter, na, col_types);
  ReadRequest request;
  memset(&request, 0, sizeof request);
  request.input_state = R_NilValue;
  request.chunks.callback = R_NilValue;
  settle_read_options(&request.options, header, delimiter_byte, na, col_types, sniff);
  set_single_input(&request, file, text, true);
  return run_reader(&request);
}

bool has_missing_string(SEXP x) {
  for (R_xlen_t k = 0; k < XLENGTH(x); k++)
    if (STRING_ELT(x, k) == NA_STRING) return true;
  return false;
}

// The request of read_csv and sniff_csv (and of read_csv_chunked, which
// sets the chunks after): `file` one path or several, or `text`.
void settle_options_request(ReadRequest *request, SEXP file, SEXP text, SEXP options) {
  if ((file == R_NilValue) == (text == R_NilValue))
    Rf_error("Supply exactly one of 'file' and 'text'");
  if (file != R_NilValue &&
      (TYPEOF(file) != STRSXP || XLENGTH(file) < 1 || has_missing_string(file)))
    Rf_error("'file' must be a single non-missing file path, or several");
  if (text != R_NilValue &&
      (TYPEOF(text) != STRSXP || XLENGTH(text) != 1 || STRING_ELT(text, 0) == NA_STRING))
    Rf_error("'text' must be a single non-missing string");
  memset(request, 0, sizeof *request);
  request->input_state = R_NilValue;
  request->chunks.callback = R_NilValue;
  settle_read_options_list(&request->options, options);
  if (file != R_NilValue)
    set_file_inputs(request, file, options);
  else
    set_single_input(request, R_NilValue, text, request->options.encoding == nullptr);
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

extern "C" SEXP C_read_csv_options(SEXP file, SEXP text, SEXP options) {
  ReadRequest request;
  settle_options_request(&request, file, text, options);
  return run_reader(&request);
}

extern "C" SEXP C_read_csv_chunked(SEXP file, SEXP text, SEXP options, SEXP callback,
                                   SEXP chunk_size) {
  ReadRequest request;
  settle_options_request(&request, file, text, options);
  if (!Rf_isFunction(callback)) Rf_error("'callback' must be a function");
  if (TYPEOF(chunk_size) != REALSXP || XLENGTH(chunk_size) != 1 || !R_FINITE(REAL(chunk_size)[0]) ||
      REAL(chunk_size)[0] < 1 || REAL(chunk_size)[0] != (double)(R_xlen_t)REAL(chunk_size)[0])
    Rf_error("'chunk_size' must be a positive whole number");
  if (request.options.sniff) Rf_error("A chunked read cannot sniff");
  request.chunks.callback = callback;
  request.chunks.chunk_size = REAL(chunk_size)[0];
  return run_reader(&request);
}
