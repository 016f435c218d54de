// The .Call routine behind tolvar_threads(): the processors R may run on.
#include "r/threads.h"

#include "read/parallel/processors.h"

extern "C" SEXP C_available_processors() { return Rf_ScalarInteger(available_processors()); }
