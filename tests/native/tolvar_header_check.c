/* Compiled as C: the tolvar_ API must be usable from C code. */
#include "tolvar.h"

int tolvar_header_check_uses_the_api(void) {
  tolvar_infer state;
  double days;
  int64_t value;
  tolvar_infer_init(&state);
  return tolvar_infer_result(&state) == TOLVAR_CHARACTER &&
         tolvar_strtod_mode >= TOLVAR_STRTOD_UNSET && tolvar_is_date("1970-01-01", 10, &days) &&
         tolvar_is_datetime("1970-01-01", 10, NULL) && tolvar_is_integer64("1", 1, &value);
}
