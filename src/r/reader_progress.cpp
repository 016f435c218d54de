#include "reader_progress.h"

// cli's header casts each function it gets from R_GetCCallable to its
// type, which gcc's -Wextra reports as -Wcast-function-type in cli's own
// code; R CMD check refuses pragmas that would silence it, so it stays.
#include <cli/progress.h>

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
  // NaN is a poll with no progress to show.
  if (progress->bar != nullptr && CLI_SHOULD_TICK && !ISNAN(current))
    cli_progress_set(progress->bar, current);
}

void progress_finish(ReadProgress *progress) {
  SEXP bar = progress->bar;
  if (bar == nullptr) return;
  progress->bar = nullptr;
  cli_progress_done(bar);
  R_ReleaseObject(bar);
}
