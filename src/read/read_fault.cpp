/*
 * Fills in ReadFault records: fail resets one, fail_at adds the place, and an excerpt must come
 * after either, which would clear it.
 */
#include "read_fault.h"

#include <cstring>

bool fail(ReadFault *fault, FaultKind kind) {
  memset(fault, 0, sizeof *fault);
  fault->kind = kind;
  fault->column = -1;
  return false;
}

bool fail_at(ReadFault *fault, FaultKind kind, double row, int64_t column,
             const ColumnNames *names) {
  fail(fault, kind);
  fault->row = row;
  fault->column = column;
  if (names != nullptr && column >= 0 && column < names->count) {
    fault->column_name = names->text[column];
    fault->column_name_length = names->length[column];
  }
  return false;
}

void set_fault_excerpt(ReadFault *fault, const char *text, size_t len) {
  size_t shown = len < FAULT_EXCERPT_BYTES ? len : FAULT_EXCERPT_BYTES;
  // In a 41-byte text, a two-byte character at bytes 39 and 40 moves the cut to 39.
  if (shown < len) shown = utf8_character_start(text, shown);
  for (size_t k = 0; k < shown; k++) {
    char c = text[k];
    fault->excerpt[k] = (c == '\0' || c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  }
  // At most 40 bytes, three dots and the NUL: 44, the excerpt's size.
  if (len > FAULT_EXCERPT_BYTES) {
    memcpy(fault->excerpt + shown, "...", 3);
    shown += 3;
  }
  fault->excerpt[shown] = '\0';
}
