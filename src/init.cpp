// Load-time initialisation: registers the .Call routines with R and
// chooses the decimal conversion mode.
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>

#include "entry.h"
#include "strtod_mode.h"
#include "tolvar.h"

namespace {

// R stores every routine as a DL_FUNC; going through the generic function
// pointer type void (*)(void) makes the conversion explicit.
template <typename Function>
DL_FUNC as_dl_func(Function *routine) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(routine));
}

const R_CallMethodDef call_routines[] = {
    {"C_read_csv", as_dl_func(&C_read_csv), 6},
    {"C_sniff_csv", as_dl_func(&C_sniff_csv), 4},
    {"C_strtod_mode", as_dl_func(&C_strtod_mode), 1},
    {"C_read_csv_options", as_dl_func(&C_read_csv_options), 3},
    {nullptr, nullptr, 0},
};

}  // namespace

extern "C" attribute_visible void R_init_tolvar(DllInfo *dll) {
  R_registerRoutines(dll, nullptr, call_routines, nullptr, nullptr);
  tolvar_numeric_init();
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
