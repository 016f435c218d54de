// The reader's calls into R code: the current input, and the chunk callback.
#include "chunk_delivery.h"

#include "reader_results.h"

// Passes the reader's position and its finished chunks into R, by a binding in an environment and
// an evaluated callback call; index 0 binds 1, a negative one binds NULL.
void mark_current_input(SEXP state, int64_t index) {
  if (state == R_NilValue) return;
  SEXP value = index < 0 ? R_NilValue : Rf_ScalarInteger((int)(index + 1));
  PROTECT(value);
  Rf_defineVar(Rf_install("input"), value, state);
  UNPROTECT(1);
}

bool deliver_chunk(SEXP callback, SEXP columns, SEXP names, double nrow, double pos) {
  make_data_frame(columns, names, nrow);
  SEXP position = PROTECT(Rf_ScalarReal(pos));
  SEXP call = PROTECT(Rf_lang3(callback, columns, position));
  SEXP answer = Rf_eval(call, R_GlobalEnv);
  // A single logical FALSE stops the read; NULL, NA or a longer vector lets it go on.
  bool go_on = !(TYPEOF(answer) == LGLSXP && XLENGTH(answer) == 1 && LOGICAL(answer)[0] == FALSE);
  UNPROTECT(2);
  return go_on;
}
