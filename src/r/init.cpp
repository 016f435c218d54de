// Load-time initialisation: registers the .Call routines with R, offers the
// exported C functions to other packages and chooses the decimal conversion
// mode.
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>

#include <type_traits>

#include "entry.h"
#include "strtod_mode.h"
#include "threads.h"
#include "write_csv.h"
#include "tolvar.h"
#include "tolvar_callables.h"
#include "vex.h"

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
    {"C_read_csv_chunked", as_dl_func(&C_read_csv_chunked), 5},
    {"C_available_processors", as_dl_func(&C_available_processors), 0},
    {"C_write_csv", as_dl_func(&C_write_csv), 6},
    {nullptr, nullptr, 0},
};

// A package that links to tolvar gets each function through a pointer of the
// type the callable list gives; a list entry that disagreed with the
// function's own declaration would make every such call undefined.
#define CHECK_CALLABLE_TYPE(result, name, parameters)                       \
  static_assert(std::is_same<decltype(&name), result(*) parameters>::value, \
                "the callable list gives " #name " a type other than its declaration");
TOLVAR_CALLABLES(CHECK_CALLABLE_TYPE)
#undef CHECK_CALLABLE_TYPE

struct CCallable {
  const char *name;
  DL_FUNC function;
};

#define CCALLABLE_ROW(result, name, parameters) {#name, as_dl_func(&name)},
const CCallable c_callables[] = {TOLVAR_CALLABLES(CCALLABLE_ROW)};
#undef CCALLABLE_ROW

}  // namespace

extern "C" attribute_visible void R_init_tolvar(DllInfo *dll) {
  R_registerRoutines(dll, nullptr, call_routines, nullptr, nullptr);
  for (const CCallable &callable : c_callables) {
    R_RegisterCCallable("tolvar", callable.name, callable.function);
  }
  tolvar_numeric_init();
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
