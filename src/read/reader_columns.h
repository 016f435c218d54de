// The columns, set up from the first non-blank row: whether it is the
// header, the names, the type of every column and which columns the result
// holds, in which order.
#ifndef TOLVAR_READER_COLUMNS_H
#define TOLVAR_READER_COLUMNS_H

#include "reader_pass1.h"
#include "reader_rows.h"

// Sets up the pass's columns from the row at the cursor. Returns 1 when that
// row is the header and so is done, 0 when it is the first data row.
int set_up_columns(const ReadOptions *options, FirstPass *pass, const RowCursor *cursor);

#endif
