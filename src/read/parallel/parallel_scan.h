// The first pass on several threads. Once R's thread has set up the columns
// from the first rows, the rest of a file or text is cut into chunks of
// bytes, which worker threads read at once, each with a parser of its own
// and the same row and cell code as one thread, into row counts, type
// evidence and a first fault of its own.
//
// A chunk's rows start at the first line end after its first byte: a guess,
// wrong when that byte lies in a quoted cell with line breaks. Each chunk
// reads on to the first row that starts in the next chunk, so R's thread,
// taking the chunks in order, knows where the next chunk truly starts; a
// chunk that guessed another place is read again from there, on R's thread.
// So every row is read from its true start, rows are numbered by the counts
// of the chunks before, the first fault in file order is the one reported,
// and the evidence adds up to that of one pass over every row.
#ifndef TOLVAR_PARALLEL_SCAN_H
#define TOLVAR_PARALLEL_SCAN_H

#include "read/reader_cells.h"
#include "read/reader_pass1.h"
#include "read/reader_rows.h"

// Reads the rest of the input after the row the cursor has just taken, on
// the read's threads, when the read asks for more than one, the input can
// be read by offset and enough of it is left. 1: done, to the end of the
// input, with the plan as one thread leaves it; 0: not split (the caller
// reads on); -1: a fault, the first in file order, in the request.
// `before_input` is the plan's data rows before this input. The chunks, as
// read, go into the plan's input_chunks for the second pass.
int scan_rest_in_parallel(ReadRequest *request, ReadPlan *plan, const RowCursor *cursor,
                          const NaMatcher &na, double before_input);

// Stops and joins the workers, if any are left (an R error or interrupt
// unwound the read while they ran). Safe to repeat.
void parallel_scan_release(ReadRequest *request);

#endif
