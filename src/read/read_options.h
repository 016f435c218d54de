// What a read is asked to do, settled once from the routine's arguments
// before any input is opened. The delimiter, when it is to be detected, is
// the only option the read itself settles, before its first pass.
#ifndef TOLVAR_READ_OPTIONS_H
#define TOLVAR_READ_OPTIONS_H

#include <cstdint>

#include "cells/date_format.h"
#include "cells/number_marks.h"
#include "tolvar.h"

// Column type codes that only the reader knows: infer this column, or
// leave it out of the result without typing or checking its cells.
enum { COLUMN_GUESS = -1, COLUMN_SKIP = -2 };

// `header` when the first non-blank row is to be looked at to tell.
constexpr int32_t HEADER_DETECT = INT32_MIN;

// No limit on the data rows read.
constexpr double ALL_ROWS = -1;

struct ReadOptions {
  int32_t header;           // 1, 0, or HEADER_DETECT
  unsigned char delimiter;  // field delimiter, an ASCII byte; 0 to detect it
  int32_t sniff;            // 1: report the input's shape; 0: read it into a data frame
  tolvar_na_set na;         // strings that stand for NA, in UTF-8

  // Column types: null to infer every column. Otherwise codes (a type code,
  // COLUMN_GUESS or COLUMN_SKIP), one for every column, one per column, or,
  // with col_type_names, one per named column.
  const int32_t *col_types;
  int64_t col_types_count;
  const char *const *col_type_names;  // UTF-8 names the types go with; null: by position

  const char *const *col_names;  // names replacing the header's (UTF-8), or null
  int64_t col_names_count;
  const int32_t *select_positions;  // 0-based columns of the result, in order; or null
  const char *const *select_names;  // or the columns' names (UTF-8); or null
  int64_t select_count;
  int32_t select_leaves_out;  // select_positions are the columns left out, not those kept

  double skip_lines;              // lines dropped before anything is read
  double max_rows;                // most data rows read, or ALL_ROWS
  int32_t comment;                // byte that starts a comment line, or -1
  int32_t quote;                  // byte that quotes a cell, or 0 for none
  int32_t escape_backslash;       // inside quotes a backslash escapes the byte after it
  int32_t trim_ws;                // trim spaces and tabs around every cell
  int32_t fill;                   // a data row shorter than the first gets NA in the rest
  int32_t keep_blank_rows;        // a blank line after the first row is a row of NAs
  const char *encoding;           // encoding of the input for iconv; null for UTF-8
  int32_t detect_bom;             // a UTF-16 or UTF-32 byte-order mark sets the encoding
  int32_t suggest_delimiter;      // warn when one column would split on another delimiter
  int32_t report_delimiter;       // the sniff list ends with the delimiter used
  int32_t guess_dates;            // inferred columns may also be dates, date-times or times
  NumberMarks marks;              // the decimal and grouping marks of numbers
  DateForms date_forms;           // the formats of dates and date-times (null: ISO)
  const char *time_zone;          // zone of date-times written without an offset (UTF-8)
  int32_t zoned;                  // time_zone is not UTC: such date-times follow its rules
  int32_t suggest_decimal_comma;  // warn when a found ";" leaves decimal-comma numbers as text
  int32_t guess_integer64;        // inferred columns of whole numbers beyond 2^53 are integer64
  int32_t quoted_text;            // a quoted cell equal to an NA string is text, not NA
  int32_t progress;               // show a progress bar on a long read
  int32_t threads;                // threads to read with, 1 or more
  double chunk_bytes;             // bytes of cell text a worker's batch holds; 0 for the default
  const char *open_path;          // the file to open, when `file` only names the input
                                  // in messages (a URL's or connection's copy); else null
  int32_t conversion_mode;        // how double cells are converted (tolvar_strtod_mode)
  int32_t keep_numbers;           // the first pass may keep number columns' values for the
                                  // result (a read into one table, not a sniff or chunks)
};

#endif
