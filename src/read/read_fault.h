// Faults are values: whatever stops a read is described in a ReadFault and
// handed up by the functions that met it (each returns false, or its own
// "failed" value), to the caller that turns it into a message. Nothing in
// the reader raises, prints or jumps.
#ifndef TOLVAR_READ_FAULT_H
#define TOLVAR_READ_FAULT_H

#include <cstddef>
#include <cstdint>

constexpr size_t FAULT_REASON_SIZE = 2048;
constexpr size_t FAULT_EXCERPT_BYTES = 40;  // of a cell's text, before "..."

// The columns' names of a read, UTF-8.
struct ColumnNames {
  const char **text;
  size_t *length;
  int64_t count;
};

enum class FaultKind : int32_t {
  none,
  out_of_memory,               // the reader's own memory
  cannot_open,                 // path; reason: the system's
  cannot_read,                 // path (null for text); reason: the input layer's
  parser_not_created,          //
  unknown_encoding,            // text: the encoding iconv does not know
  parser_out_of_memory,        // path (null for text)
  parser_failed,               // path (null for text)
  changed_input,               // path (null for text: the two passes disagree)
  record_too_long,             // row
  unclosed_quote,              // row; column, or -1 when the row has no cells
  embedded_nul,                // row, column
  invalid_utf8,                // row, column
  bad_encoding,                // text: the encoding; row, column
  too_many_columns,            // expected: the limit
  wrong_field_count,           // row; count: cells; expected: columns
  value_error,                 // row, column; text: the type's name; excerpt
  too_many_rows,               // expected: the limit
  col_names_length,            // count: names given; expected: columns
  col_types_length,            // count: types given; expected: columns
  unknown_name,                // text: the argument; name: the name given
  select_out_of_range,         // count: the 1-based position; expected: columns
  select_twice,                // column
  select_skipped,              // column
  conversion_out_of_memory,    // count: the cell's bytes
  bad_escape,                  // row, column; count: the quote byte
  empty_input,                 // path: an input of several without any non-blank row
  input_columns_differ,        // path, and name: the first input's path; text: the input's
                               // header cells, reason: the first input's, each joined by ", "
  input_column_count_differs,  // path, and name: the first input's path; count: the
                               // input's columns; expected: the first input's
};

struct ReadFault {
  FaultKind kind;
  double row;               // 1-based, counting skipped lines
  int64_t column;           // 0-based; -1 when none
  const char *column_name;  // the column's name, when the message names it; else null
  size_t column_name_length;
  int64_t count, expected;
  const char *path;  // the input file in messages, null for text
  const char *text;  // as the kind says
  const char *name;  // as the kind says
  char excerpt[FAULT_EXCERPT_BYTES + 4];
  char reason[FAULT_REASON_SIZE];
};

// Records a fault of `kind`, clearing what an earlier one left, and
// returns false for the caller to return in turn.
bool fail(ReadFault *fault, FaultKind kind);

// A fault in a row, and in a cell of it when `column` >= 0; the cell's
// column is named when `names` has it.
bool fail_at(ReadFault *fault, FaultKind kind, double row, int64_t column = -1,
             const ColumnNames *names = nullptr);

// Where a cut at byte `cut` of UTF-8 text must fall so as not to split a
// character: `cut` itself, or the start of the character it is inside.
inline size_t utf8_character_start(const char *text, size_t cut) {
  while (cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80) cut--;
  return cut;
}

// Copies the first bytes of a cell into the excerpt, with tabs, line breaks
// and NULs blanked so that a message stays on one line, and "..." when cut.
// A cut never splits a character: the message stays valid UTF-8.
void set_fault_excerpt(ReadFault *fault, const char *text, size_t len);

#endif
