// The .Call routines that read or sniff CSV input: arguments checked and
// settled into a request, and the reader run under unwind protection.
#include "entry.h"

#include <cstring>

#include "read_request.h"
#include "reader.h"

namespace {

SEXP read_or_sniff(SEXP file, SEXP text, int header, SEXP delimiter, SEXP na, SEXP col_types,
                   int sniff, int progress) {
  unsigned char delimiter_byte = check_read_arguments(file, text, delimiter, na, col_types);

  ReadRequest request;
  memset(&request, 0, sizeof request);
  if (text != R_NilValue) {
    request.input.text = Rf_translateCharUTF8(STRING_ELT(text, 0));
    request.input.text_len = strlen(request.input.text);
  } else {
    request.input.path = Rf_translateChar(STRING_ELT(file, 0));
  }
  settle_read_options(&request.options, header, delimiter_byte, na, col_types, sniff);
  request.input.read_once = sniff != 0;
  request.input.progress.enabled = progress;

  // From here on a parser or a file may be open: every R error and every
  // interrupt inside the reader passes through cleanup_request.
  SEXP token = PROTECT(R_MakeUnwindCont());
  SEXP result = R_UnwindProtect(read_csv_body, &request, cleanup_request, &request, token);
  UNPROTECT(1);
  return result;
}

// The header choice: 1, 0 or NA (detect).
int header_choice(SEXP header) {
  if (TYPEOF(header) != LGLSXP || XLENGTH(header) != 1)
    Rf_error("'header' must be TRUE, FALSE or NA");
  int choice = LOGICAL(header)[0];
  if (choice != NA_LOGICAL && choice != 0) choice = 1;
  return choice;
}

}  // namespace

extern "C" SEXP C_read_csv(SEXP file, SEXP text, SEXP header, SEXP delimiter, SEXP na,
                           SEXP col_types) {
  int choice = header_choice(header);
  return read_or_sniff(file, text, choice, delimiter, na, col_types, 0, 0);
}

extern "C" SEXP C_sniff_csv(SEXP file, SEXP text, SEXP delimiter, SEXP na) {
  return read_or_sniff(file, text, NA_INTEGER, delimiter, na, R_NilValue, 1, 0);
}

extern "C" SEXP C_read_or_sniff(SEXP file, SEXP text, SEXP header, SEXP delimiter, SEXP na,
                                SEXP col_types, SEXP sniff, SEXP progress) {
  bool sniffing = Rf_asLogical(sniff) == TRUE;
  int choice = sniffing ? NA_INTEGER : header_choice(header);
  if (TYPEOF(progress) != LGLSXP || XLENGTH(progress) != 1 || LOGICAL(progress)[0] == NA_LOGICAL)
    Rf_error("'progress' must be TRUE or FALSE");
  int show = LOGICAL(progress)[0] != 0;
  if (sniffing) return read_or_sniff(file, text, choice, delimiter, na, R_NilValue, 1, show);
  return read_or_sniff(file, text, choice, delimiter, na, col_types, 0, show);
}
