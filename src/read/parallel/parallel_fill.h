// The second pass on several threads. R's thread parses the input, as with
// one thread, and makes the strings in row order; the cells of the other
// columns go, row by row, into batches that worker threads convert
// straight into the columns' memory, each batch its own rows. So every
// value is converted by the same code as with one thread, rows are found
// by one sequential parse (no chunk ever starts at a guessed row), and the
// result is the same whatever the number of threads.
//
// Faults: a worker's fault (a conversion out of memory, a cell that no
// longer fits its column's type) is held in its batch; R's thread looks at the batches in order, so
// the first fault in file order is the one reported, as with one thread. Workers never call R. The
// threads and batches hang off the request, and release_read stops and joins the workers on every
// path, an R error or an interrupt included.
#ifndef TOLVAR_PARALLEL_FILL_H
#define TOLVAR_PARALLEL_FILL_H

#include <cstdint>

#include "read/reader_cells.h"
#include "read/reader_pass1.h"
#include "read/reader_pass2.h"

struct ParallelFill;

// Starts the workers when the read asks for more than one thread, the
// pass has columns for them (number, logical, date and 64-bit integer
// columns; with a double column, only in a conversion mode that does not
// call R's converter) and more than one batch of rows to fill: at most
// `rows`, and no more than the current input holds. Otherwise, or when the
// threads cannot be had, leaves request->parallel null: the pass then
// converts every cell itself. False, with the fault, only when memory runs
// out.
bool parallel_fill_start(ReadRequest *request, const ReadPlan *plan, const ColumnSinks *sinks,
                         const ColumnStorage *storage, const NaMatcher *na, int64_t rows);

// Copies the row's cells of the workers' columns into the current batch,
// as row i of the result, and hands the batch over when it is full. While
// it waits for room it polls the host. False, with the fault, when memory
// runs out or a finished batch holds a fault.
bool parallel_fill_row(ReadRequest *request, const vex_cell_info *cells, int64_t i);

// Hands over the last batch and waits for every batch, in order. False,
// with the first fault in file order, when a batch holds one.
bool parallel_fill_finish(ReadRequest *request);

// Stops and joins the workers and frees the batches. Safe on a request
// without them, and to repeat.
void parallel_fill_release(ReadRequest *request);

#endif
