// The conversion functions of the C API that need R: the self-test against
// R's own converter, and tolvar_as_double, which raises an R error when
// mode 2 cannot copy a cell. The conversion itself is in src/numeric/.
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Utils.h>

#include "decimal.h"
#include "numeric/numeric_internal.h"

extern "C" void tolvar_numeric_init(void) { tolvar::settle_conversion(R_strtod, R_NaN); }

extern "C" double tolvar_as_double(const char *text, size_t len) {
  // The mode is chosen at load; only a caller that reset it makes the
  // self-test run again here.
  if (tolvar_strtod_mode == TOLVAR_STRTOD_UNSET) tolvar_numeric_init();
  bool out_of_memory = false;
  double value = tolvar::convert_in_mode(tolvar_strtod_mode, text, len, &out_of_memory);
  if (out_of_memory)
    Rf_error("Ran out of memory converting a %lu-byte numeric cell",
             static_cast<unsigned long>(len));
  return value;
}
