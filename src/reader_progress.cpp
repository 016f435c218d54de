#include "reader_progress.h"

// cli's header reaches its functions through R_GetCCallable and casts each
// to its type, which -Wextra reports; the casts are cli's documented use.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <cli/progress.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

void progress_start(ReadProgress *progress, const char *name, double total) {
  progress_finish(progress);
  if (!progress->enabled) return;
  SEXP config = PROTECT(Rf_allocVector(VECSXP, 1));
  SEXP config_names = PROTECT(Rf_mkString("name"));
  SET_VECTOR_ELT(config, 0, Rf_mkString(name));
  Rf_setAttrib(config, R_NamesSymbol, config_names);
  SEXP bar = PROTECT(cli_progress_bar(total, config));
  R_PreserveObject(bar);
  progress->bar = bar;
  UNPROTECT(3);
}

void progress_update(ReadProgress *progress, double current) {
  if (progress->bar != nullptr && CLI_SHOULD_TICK) cli_progress_set(progress->bar, current);
}

void progress_finish(ReadProgress *progress) {
  SEXP bar = progress->bar;
  if (bar == nullptr) return;
  progress->bar = nullptr;
  cli_progress_done(bar);
  R_ReleaseObject(bar);
}
