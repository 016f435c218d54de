// What a read gives back to R: the data frame, or the sniff list.
#ifndef TOLVAR_READER_RESULTS_H
#define TOLVAR_READER_RESULTS_H

#include <cstdint>

#include <Rinternals.h>

#include "cells/column_types.h"

// Gives a column of the type its class, and its time zone (`time_zone`,
// UTF-8) and units, if it has any.
void set_column_class(SEXP column, const ColumnType &type, const char *time_zone);

// Makes `columns` a data frame: names, R's compact automatic row names
// (NA, -nrow) and the class.
void make_data_frame(SEXP columns, SEXP names, double nrow);

// The data frame of an input without any non-blank row.
SEXP make_empty_data_frame(void);

// The list of header, ncol, nrow, col_names and col_types, and the
// delimiter as a sixth element, delim, unless it is 0. names may be
// R_NilValue when there are no columns.
SEXP make_sniff_result(int header, int64_t ncol, double nrow, SEXP names, const int32_t *types,
                       unsigned char delimiter);

#endif
