// Column type inference: narrows each column from logical through integer
// and double to character as its cells are fed.
#include "infer.h"

#include "classify_kernels.h"

extern "C" {

void tolvar_infer_init(tolvar_infer *state) {
  state->logical_ok = 1;
  state->integer_ok = 1;
  state->double_ok = 1;
  state->unseen = 1;
}

// Once a flag has fallen its test never runs again, and an integer cell
// skips the double test (every integer text has double syntax), so a
// numeric column costs one recogniser per cell.
int tolvar_infer_update(tolvar_infer *state, const char *text, size_t len) {
  state->unseen = 0;
  int fits = 0;  // the answer when no number test answers first
  if (state->logical_ok) {
    fits = tolvar::is_logical(text, len);
    if (!fits) state->logical_ok = 0;
  }
  if (state->integer_ok) {
    if (len == 0) {
      state->integer_ok = 0;
      state->double_ok = 0;
      return fits;
    }
    if (tolvar::is_integer(text, len, nullptr)) return 1;
    state->integer_ok = 0;
  } else if (state->double_ok && len == 0) {
    state->double_ok = 0;
  }
  if (!state->double_ok) return fits;
  if (tolvar::is_double(text, len)) return 1;
  state->double_ok = 0;
  return fits;
}

int tolvar_infer_result(const tolvar_infer *state) {
  if (state->unseen) return TOLVAR_CHARACTER;
  if (state->logical_ok) return TOLVAR_LOGICAL;
  if (state->integer_ok) return TOLVAR_INTEGER;
  if (state->double_ok) return TOLVAR_DOUBLE;
  return TOLVAR_CHARACTER;
}

int tolvar_accepts(int type, const char *text, size_t len) {
  switch (type) {
    case TOLVAR_LOGICAL:
      return tolvar::is_logical(text, len);
    case TOLVAR_INTEGER:
      return len != 0 && tolvar::is_integer(text, len, nullptr);
    case TOLVAR_DOUBLE:
      return len != 0 && tolvar::is_double(text, len);
    default:
      return 0;
  }
}

}  // extern "C"
