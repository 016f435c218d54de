// The .Call entry points that read or sniff CSV input.
#ifndef TOLVAR_ENTRY_H
#define TOLVAR_ENTRY_H

#include <Rinternals.h>

extern "C" {
SEXP C_read_csv(SEXP file, SEXP text, SEXP header, SEXP delimiter, SEXP na, SEXP col_types);
SEXP C_sniff_csv(SEXP file, SEXP text, SEXP delimiter, SEXP na);
// read_csv and sniff_csv with every option, given as a named list that the
// R functions build from their checked arguments.
SEXP C_read_csv_options(SEXP file, SEXP text, SEXP options);
// The same read with the rows handed to `callback`, a function(chunk, pos),
// in data frames of at most `chunk_size` rows; it returns FALSE to stop.
SEXP C_read_csv_chunked(SEXP file, SEXP text, SEXP options, SEXP callback, SEXP chunk_size);
}

#endif
