// Column type inference: narrows each column from logical through integer
// and double to character as its cells are fed.
#include "infer.h"

#include "infer_kernels.h"

extern "C" {

void tolvar_infer_init(tolvar_infer *state) {
  state->logical_ok = 1;
  state->integer_ok = 1;
  state->double_ok = 1;
  state->unseen = 1;
}

int tolvar_infer_update(tolvar_infer *state, const char *text, size_t len) {
  return tolvar::infer_update(state, text, len);
}

int tolvar_infer_result(const tolvar_infer *state) {
  if (state->unseen) return TOLVAR_CHARACTER;
  if (state->logical_ok) return TOLVAR_LOGICAL;
  if (state->integer_ok) return TOLVAR_INTEGER;
  if (state->double_ok) return TOLVAR_DOUBLE;
  return TOLVAR_CHARACTER;
}

int tolvar_accepts(int type, const char *text, size_t len) {
  return tolvar::accepts(type, text, len);
}

}  // extern "C"
