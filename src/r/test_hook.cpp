/*
 * Evaluates an optional R callback in the global environment; an R error there unwinds through the
 * caller.
 */
#include "test_hook.h"

#include <Rinternals.h>

void run_test_hook(const char *stage) {
  SEXP hook = Rf_GetOption1(Rf_install("tolvar.internal_test_hook"));
  if (!Rf_isFunction(hook)) return;
  SEXP call = PROTECT(Rf_lang2(hook, Rf_mkString(stage)));
  Rf_eval(call, R_GlobalEnv);
  UNPROTECT(1);
}
