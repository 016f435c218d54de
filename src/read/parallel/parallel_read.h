// The second pass on several threads, over the chunks the first pass cut
// an input into (see parallel_scan.h): each chunk starts at a row start the
// first pass found, so no start is guessed. Worker threads parse the
// chunks, each with a parser of its own and the same row and cell code as
// one thread; they convert the number, logical and date cells straight into
// the columns' memory (each chunk its own rows) and check, find and copy
// the text cells, which R's thread turns into strings, chunk by chunk in
// row order, while the workers go on with later chunks.
//
// A chunk that no longer has the rows the first pass counted, or a cell
// that no longer fits its column, is the input changing in between; the
// first fault in file order is the one reported. Workers never call R.
#ifndef TOLVAR_PARALLEL_READ_H
#define TOLVAR_PARALLEL_READ_H

#include <cstdint>

#include "read/reader_pass1.h"
#include "read/reader_pass2.h"

struct ParallelRead;

// Whether the second pass over input `index` can read its chunks on the
// read's threads: the first pass cut it, and every conversion can run off
// R's thread.
bool can_read_chunks_in_parallel(const ReadRequest *request, const ReadPlan *plan, int64_t index);

// Reads the chunks of the current input (whose data rows before the first
// chunk `fill` has stored already) into rows `at` on of the sinks'
// columns, `at` being the result row of the chunks' first data row; then
// checks the end of the input and closes the pass, as fill_rows does.
// False, with the fault.
bool read_chunks_in_parallel(ReadRequest *request, const ReadPlan *plan, const ColumnSinks *sinks,
                             InputFill *fill, int64_t at);

// Stops and joins the workers and frees their chunks' memory. Safe on a
// request without them, and to repeat.
void parallel_read_release(ReadRequest *request);

#endif
