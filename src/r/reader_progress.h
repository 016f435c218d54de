// The progress bar of a long read, drawn by cli: bytes through the first
// pass, rows through the second. cli shows a bar only once it has run for
// its show_after time (two seconds by default), so short reads show none.
#ifndef TOLVAR_READER_PROGRESS_H
#define TOLVAR_READER_PROGRESS_H

#include <Rinternals.h>

// The bar of one read. A plain record: it lives in the request, and the
// unwind clean-up ends a bar that an error or an interrupt left running.
struct ReadProgress {
  int enabled;  // the caller asked for a bar
  SEXP bar;     // cli's bar, kept from the garbage collector while it runs; else null
};

// Starts a bar for `total` units (NA_REAL when unknown) named `name`, when
// enabled; ends the one running first.
void progress_start(ReadProgress *progress, const char *name, double total);

// Moves the bar to `current` units, when cli's timer says an update is
// due; cheap otherwise, so callers may ask often.
void progress_update(ReadProgress *progress, double current);

// Ends the bar, if one runs; safe to repeat.
void progress_finish(ReadProgress *progress);

#endif
