// The .Call entry points that read or sniff CSV input.
#ifndef TOLVAR_ENTRY_H
#define TOLVAR_ENTRY_H

#include <Rinternals.h>

extern "C" {
SEXP C_read_csv(SEXP file, SEXP text, SEXP header, SEXP delimiter, SEXP na, SEXP col_types);
SEXP C_sniff_csv(SEXP file, SEXP text, SEXP delimiter, SEXP na);
// What read_csv and sniff_csv call: the above, with a progress bar when
// `progress` is TRUE (`header` and `col_types` are not used for a sniff).
SEXP C_read_or_sniff(SEXP file, SEXP text, SEXP header, SEXP delimiter, SEXP na, SEXP col_types,
                     SEXP sniff, SEXP progress);
}

#endif
