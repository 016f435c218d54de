// Load-time initialisation: registers the .Call routines with R.
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

extern "C" void R_init_tolvar(DllInfo *dll) {
  R_registerRoutines(dll, nullptr, nullptr, nullptr, nullptr);
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
