/* Compiles the public header as C: every declaration must be valid C. */
#include "vex.h"

int vex_header_check_dummy(void) { return (int)sizeof(vex_options); }
