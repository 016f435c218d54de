// Inline column inference and type checks behind the exported infer
// functions, so that the reader's per-cell loop compiles them in place of a
// call per cell; infer.cpp only wraps them for export.
#ifndef TOLVAR_INFER_KERNELS_H
#define TOLVAR_INFER_KERNELS_H

#include "classify_kernels.h"
#include "infer.h"

namespace tolvar {

// Once a flag has fallen its test never runs again, and an integer cell
// skips the double test (every integer text has double syntax), so a
// numeric column costs one recogniser per cell.
TOLVAR_ALWAYS_INLINE int infer_update(tolvar_infer *state, const char *text, size_t len) {
  state->unseen = 0;
  int fits = 0;  // the answer when no number test answers first
  if (state->logical_ok) {
    fits = is_logical(text, len);
    if (!fits) state->logical_ok = 0;
  }
  if (state->integer_ok) {
    if (len == 0) {
      state->integer_ok = 0;
      state->double_ok = 0;
      return fits;
    }
    if (is_integer(text, len, nullptr)) return 1;
    state->integer_ok = 0;
  } else if (state->double_ok && len == 0) {
    state->double_ok = 0;
  }
  if (!state->double_ok) return fits;
  if (is_double(text, len)) return 1;
  state->double_ok = 0;
  return fits;
}

// infer_update for a cell of at least one byte made only of a number's
// bytes (so never a logical), whose answers are known already: whether it
// is a double, and whether it is an integer.
TOLVAR_ALWAYS_INLINE int infer_known_number(tolvar_infer *state, bool is_a_double,
                                            bool is_an_integer) {
  state->unseen = 0;
  state->logical_ok = 0;
  if (state->integer_ok) {
    if (is_an_integer) return 1;
    state->integer_ok = 0;
  }
  if (!state->double_ok) return 0;
  if (is_a_double) return 1;
  state->double_ok = 0;
  return 0;
}

TOLVAR_ALWAYS_INLINE int accepts(int type, const char *text, size_t len) {
  switch (type) {
    case TOLVAR_LOGICAL: return is_logical(text, len);
    case TOLVAR_INTEGER: return len != 0 && is_integer(text, len, nullptr);
    case TOLVAR_DOUBLE: return len != 0 && is_double(text, len);
    default: return 0;
  }
}

}  // namespace tolvar

#endif  // TOLVAR_INFER_KERNELS_H
