// A point where the package's own tests can act in the middle of a read:
// change the input between the passes, for one, at a known moment rather
// than by racing the reader.
#ifndef TOLVAR_TEST_HOOK_H
#define TOLVAR_TEST_HOOK_H

// Calls the function in the R option "tolvar.internal_test_hook", if there
// is one, with `stage` as its only argument: "between passes" once the
// first pass has closed the input, "second pass opened" once the second
// pass has opened it and before it reads a byte. Does nothing otherwise.
void run_test_hook(const char *stage);

#endif
