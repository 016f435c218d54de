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
    input->text = text_is_utf8 ? Rf_translateCharUTF8(element) : CHAR(element);
    input->text_len = strlen(input->text);
  } else {
    input->path = Rf_translateChar(STRING_ELT(file, 0));
  }
}

// From here on a parser or a file may be open: every R error and every
// interrupt inside the reader passes through cleanup_request.
SEXP run_reader(ReadRequest *request) {
  request->input.progress.enabled = request->options.progress;
  request->input.open_path = request->options.open_path;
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
  set_source(&request.input, file, text, true);
  settle_read_options(&request.options, header, delimiter_byte, na, col_types, sniff);
  return run_reader(&request);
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
  if ((file == R_NilValue) == (text == R_NilValue))
    Rf_error("Supply exactly one of 'file' and 'text'");
  if (file != R_NilValue &&
      (TYPEOF(file) != STRSXP || XLENGTH(file) != 1 || STRING_ELT(file, 0) == NA_STRING))
    Rf_error("'file' must be a single non-missing file path");
  if (text != R_NilValue &&
      (TYPEOF(text) != STRSXP || XLENGTH(text) != 1 || STRING_ELT(text, 0) == NA_STRING))
    Rf_error("'text' must be a single non-missing string");
  ReadRequest request;
  memset(&request, 0, sizeof request);
  settle_read_options_list(&request.options, options);
  set_source(&request.input, file, text, request.options.encoding == nullptr);
  return run_reader(&request);
}
