// The columns, set up from the first non-blank row: whether it is the
// header, the names, the type of every column and which columns the result
// holds, in which order.
#ifndef TOLVAR_READER_COLUMNS_H
#define TOLVAR_READER_COLUMNS_H

#include "reader_pass1.h"
#include "reader_rows.h"

// Sets up the pass's columns from the row at the cursor. Returns 1 when that
// row is the header and so is done, 0 when it is the first data row, -1
// with the request's fault when the columns do not fit the options.
int set_up_columns(ReadRequest *request, ReadPlan *plan, const RowCursor *cursor);

// The first non-blank row of an input after the first, whose columns the
// pass has: with a header it must be the same header, without one it must
// have as many cells. False, with the fault naming both inputs, otherwise.
bool check_input_columns(ReadRequest *request, const ReadPlan *plan, const RowCursor *cursor);

#endif
