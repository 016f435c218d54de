/* Compiled as C: the tolvar_ API must be usable from C code. */
#include "tolvar.h"

int tolvar_header_check_uses_the_api(void) {
  tolvar_infer state;
  tolvar_infer_init(&state);
  return tolvar_infer_result(&state) == TOLVAR_CHARACTER && tolvar_strtod_mode >= TOLVAR_STRTOD_UNSET;
}
