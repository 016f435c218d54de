/* Compiled as C: packages that link to tolvar include this header from C. */
#include "tolvar_callables.h"

int tolvar_callables_header_check_uses_the_table(void) {
  return tolvar_get_callables()->vex_lib_version != 0;
}
