// The .Call routine that tells R how many processors a read may use.
#ifndef TOLVAR_R_THREADS_H
#define TOLVAR_R_THREADS_H

#include <Rinternals.h>

extern "C" SEXP C_available_processors();

#endif
