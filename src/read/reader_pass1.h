// The reader's first pass: header detection, column names, column types
// (given or inferred), every row and kept cell checked, data rows counted.
#ifndef TOLVAR_READER_PASS1_H
#define TOLVAR_READER_PASS1_H

#include <cstddef>
#include <cstdint>

#include "kept_numbers.h"
#include "kept_text.h"
#include "read_request.h"
#include "reader_cells.h"
#include "reader_rows.h"

// Data frames number their rows with R integers.
constexpr double MAX_DATA_ROWS = 2147483647.0;

// Whether every cell fed to an inferred column is a date, whether every
// one is a date-time, and whether every one is a time of day. Each flag
// only falls.
struct DateGuess {
  int32_t dates;
  int32_t datetimes;
  int32_t times;
};

// Whether every cell of an inferred column would be a number with a
// decimal comma, without and with grouping dots. Each flag only falls.
struct DecimalCommaGuess {
  int32_t plain;
  int32_t grouped;
};

// Whether every cell fed to an inferred column is a 64-bit whole number,
// and whether one of them is beyond 2^53, where doubles lose digits.
struct Integer64Guess {
  int32_t wholes;  // only falls
  int32_t beyond;  // only rises
};

// How the first pass cut an input into chunks read on several threads, so
// that the second pass reads the same chunks from their known starts. Its
// first data rows (up to `from`) were read on R's thread.
struct InputChunks {
  double prefix_data_rows;  // data rows before the first chunk
  double prefix_rows;       // rows counted before the first chunk (for row numbers)
  size_t count;             // chunks; 0 when the input was not cut
  uint64_t *starts;         // count + 1: chunk k's rows start at starts[k], and end where
                            // chunk k + 1's start; starts[count] is the input's end
  double *rows;             // rows of each chunk, blank and comment rows included
  double *data_rows;        // data rows of each chunk
};

// The read's plan: what the first pass settles about the inputs (the
// dialect, the columns, their types, the rows); it keeps no cell text but
// the names.
struct ReadPlan {
  unsigned char delimiter;            // the delimiter the passes split on, given or detected
  ColumnNames names;                  // every column's name; none before the first non-blank row
  ColumnNames header;                 // the first input's header cells, which every later input's
                                      // header must repeat; none without a header
  const char *first_path;             // the input the columns were set up from (null for text)
  int32_t input_started;              // the current input's first non-blank row has been taken
  double *input_rows;                 // data rows of each input read (inputs_read of them)
  int32_t *input_stops_early;         // the row limit ended the pass inside that input
  InputChunks *input_chunks;          // how each input was cut into chunks (inputs_read of them)
  int64_t inputs_read;                // inputs the pass read: all but those after the row limit
  int32_t *types;                     // ncol column type codes; COLUMN_SKIP for columns left out
  tolvar_infer *inference;            // ncol inference records, used for inferred columns
  DateGuess *date_guesses;            // ncol records when dates are guessed, else null
  Integer64Guess *integer64_guesses;  // ncol records when integer64 is guessed, else null
  DecimalCommaGuess *comma_guesses;   // ncol records when a decimal comma may be suggested
  CellForms forms;                    // how numbers and dates are written
  int64_t ncol;                       // cells every row must have; 0 before the first non-blank row
  int64_t *checked;  // the columns whose cells are typed and checked, in input order
  int64_t checked_count;
  int64_t *result_columns;  // the column of each result column, in result order
  int64_t result_count;
  int32_t effective_header;  // the first non-blank row is the header
  double data_rows;          // data rows counted
  int32_t stopped_early;     // the row limit ended the pass before the end of the input
  // The values of the checked columns, kept while every one is a number
  // column (see kept_numbers.h); null when the read keeps none.
  KeptNumbers *kept;
  // The text columns whose strings the first pass makes (see kept_text.h);
  // null when the read keeps no text.
  KeptText *text;
};

// Whether the row limit has been reached: no further row, nor input, is read.
bool row_limit_reached(const ReadOptions *options, const ReadPlan *plan);

// Reads the rows of the pass's parser, to the end of
// the input or to the row limit, with the checks at the end, into `pass`
// (all zero before the first input). Several inputs are read one after the
// other into the same pass: the first sets up the columns, and the first
// non-blank row of each later one must agree with them. False, with the
// request's fault, at the first row or cell that breaks a rule.
bool run_first_pass(ReadRequest *request, ReadPlan *plan);

// The numbers the first pass keeps go from here on (with those kept so
// far) to the host's room where the result will lie, when it has one and
// the input's size is known; else they stay in blocks.
void keep_into_host_room(ReadRequest *request, const ReadPlan *plan);

// One data row once the columns are set up: its shape checked, its kept
// cells checked and fed to the inference, and it is counted. False, with
// the fault, at the first rule it breaks.
bool take_row(ReadFault *fault, const NaMatcher &na, ReadPlan *plan, const RowCursor *cursor);

// The plan's inference records (and guesses) as they stand before any
// cell: a pass over part of the rows starts so.
void start_type_evidence(ReadPlan *plan);

// Adds what a pass over later rows found (in `later`, which has the same
// columns) to the plan's inference records and guesses, as if the plan's
// pass had gone on over those rows. Every flag only falls (or, for the
// integer64 guess's `beyond`, only rises), so the order of adding is that
// of the rows only in what the first failure is.
void add_type_evidence(ReadPlan *plan, const ReadPlan *later);

// Settles the types of inferred columns, once every input has been read,
// and keeps the kept numbers only where they give the whole result.
void first_pass_finish(ReadPlan *plan);

// Whether the first pass made the strings of every row of the column.
inline bool text_kept(const ReadPlan *plan, int64_t column) {
  return plan->text != nullptr && plan->text->active && plan->text->columns[column];
}

// How a column of the settled plan is stored from the kept numbers; false
// when they cannot give it.
bool kept_column_storage(const ReadPlan *plan, int64_t column, KeptStorage *storage);

// False, with the fault, when the cell holds a NUL byte or is not valid
// UTF-8; the fault names the column when `names` has it.
bool check_cell_bytes(ReadFault *fault, const char *text, size_t len, double row, int64_t index,
                      const ColumnNames *names);

// The fault of a cell that is no value of its column's type, in row `row`
// and 0-based column `index`; returns false.
bool fail_value(ReadFault *fault, double row, int64_t index, const ColumnNames *names, int type,
                const char *text, size_t len);

#endif
