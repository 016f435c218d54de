// The reader's second pass: a fresh parse that stores every data cell into
// columns allocated at their final length by the caller.
#ifndef TOLVAR_READER_PASS2_H
#define TOLVAR_READER_PASS2_H

#include <cstddef>
#include <cstdint>

#include "column_values.h"
#include "kept_text.h"
#include "read_request.h"
#include "cells/column_types.h"
#include "reader_cells.h"
#include "reader_pass1.h"
#include "reader_rows.h"

// Where each result column's values go: numbers, dates and logicals
// straight into memory (int32_t for logical and integer columns, double for
// the rest, data_rows of them), text through the sink.
struct ColumnSinks {
  void **data;  // each result column's memory; null for character columns
  StringSink strings;
  // Added to by the pass, per result column, from zero: the whole numbers
  // of a double column that the double does not hold exactly.
  double *inexact_wholes;
  // For each date-time column in a zone other than UTC, room for the
  // fraction of the seconds of every cell whose wall-clock time (kept in
  // the column as if it were UTC) the zone's rules turn into an instant;
  // -1 for NA cells and cells that gave an offset, which hold their
  // instant. Null for every other column.
  double **zone_fractions;
};

// The second pass over one input, resumable: the input's data rows are
// stored a range at a time, so that the same pass fills a whole table or
// hands on chunks (or, run over parts of an input, feeds threads).
struct InputFill {
  RowCursor cursor;
  NaMatcher na;
  ColumnStorage *storage;  // how each result column is stored
  bool *made;              // the result column's strings were made by the first pass
  double rows_expected;    // the first pass's data rows of this input
  double rows_filled;      // data rows stored so far
  int32_t header_pending;  // the input's header row is still to be passed over
  int32_t stops_early;     // the first pass stopped at the row limit inside this input
  int32_t done;            // the input has been read to its end and checked
};

// Makes input `index` the current one and starts the second pass over it
// with a new parser. False, with the fault, when it cannot be opened.
bool start_input_fill(ReadRequest *request, const ReadPlan *plan, int64_t index, InputFill *fill);

// Parses on and stores up to `count` of the input's next data rows into
// rows `at`, `at` + 1, ... of the sinks' columns, adding how many to
// *stored. Once every row of the input has been stored it reads on to the
// end (unless the row limit ended the first pass there), checks the end,
// closes the parser and sets `done`. False, with the fault, when the input
// no longer has the first pass's shape (so that no write lands outside a
// column), when a cell no longer fits the type the first pass settled for
// its column, when the file is no longer the one the first pass read as
// the pass ends, or when the input fails: an input changed in between
// never turns into values silently. With more than one thread, workers
// convert the number, logical and date cells of batches of rows while this
// thread parses on and makes the strings; every batch is done when it
// returns, and the first fault in file order is the one reported.
bool fill_rows(ReadRequest *request, const ReadPlan *plan, const ColumnSinks *sinks,
               InputFill *fill, int64_t at, int64_t count, int64_t *stored);

// Whether fill_columns will take the values the first pass kept, rather
// than parse the input again.
inline bool fills_from_kept_numbers(const ReadPlan *plan) {
  return plan->kept != nullptr && plan->kept->active;
}

// Parses every input again and stores every data cell into its column,
// the inputs' rows one after the other (the first pass's input_rows tell
// which rows are whose). False, with the fault, as fill_rows.
bool fill_columns(ReadRequest *request, const ReadPlan *plan, const ColumnSinks *sinks);

// Parses the input again to the cell of 0-based data row `data_row` in
// result column `result_column`, and records the fault of a cell that is
// no value of its column's type: for a value found wrong only after the
// pass (a wall-clock time the zone has no instant for). Returns false.
bool fail_cell_value(ReadRequest *request, const ReadPlan *plan, int64_t result_column,
                     double data_row);

#endif
