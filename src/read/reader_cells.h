// The reader's per-cell tests, kept inline because both passes run them on
// every cell: the NA-string match, with a quick refusal by length (and,
// where quoted cells are text, by the cell's quotes), and the
// plain-ASCII test that spares most text cells the full byte check.
#ifndef TOLVAR_READER_CELLS_H
#define TOLVAR_READER_CELLS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cells/date_format.h"
#include "cells/number_marks.h"
#include "simd/always_inline.h"
#include "tolvar.h"
#include "vex.h"

// The NA strings, with the set of their lengths below 64 as bits, so that a
// cell of any other length is refused without comparing bytes.
struct NaMatcher {
  const tolvar_na_set *set;
  uint64_t short_lengths;  // bit n: an NA string has length n (n < 64)
  bool has_long;           // an NA string has 64 bytes or more
  bool quoted_text;        // a quoted cell is text, never NA
};

inline NaMatcher make_na_matcher(const tolvar_na_set *set, bool quoted_text) {
  NaMatcher matcher = {set, 0, false, quoted_text};
  for (int64_t k = 0; k < set->count; k++) {
    if (set->lengths[k] < 64)
      matcher.short_lengths |= uint64_t(1) << set->lengths[k];
    else
      matcher.has_long = true;
  }
  return matcher;
}

// For a cell whose quotes are not known: only when quoted cells may be NA.
inline bool is_na_text(const NaMatcher &matcher, const char *text, size_t len) {
  bool possible = len < 64 ? ((matcher.short_lengths >> len) & 1) != 0 : matcher.has_long;
  return possible && tolvar_is_na(matcher.set, text, len);
}

// The text of every cell that a short row (with fill) or a blank row (kept
// as a row) lacks: such a cell is NA whatever the NA strings are, so it is
// told by where its text lies, not by what it holds.
inline unsigned char missing_cell_text[1];
inline bool is_missing_cell(const vex_cell_info &cell) { return cell.str == missing_cell_text; }

inline bool is_na_cell(const NaMatcher &matcher, const vex_cell_info &cell) {
  const char *text = (const char *)cell.str;
  size_t len = (size_t)cell.len;
  bool possible = len < 64 ? ((matcher.short_lengths >> len) & 1) != 0 : matcher.has_long;
  if (possible && matcher.quoted_text) possible = (cell.quoted & QS_CLOSED) == 0;
  return (possible && tolvar_is_na(matcher.set, text, len)) || is_missing_cell(cell);
}

// True when no byte is NUL or above 0x7F. Such text is well-formed UTF-8
// without NUL, so it passes the byte check without running it.
inline bool is_plain_ascii(const char *text, size_t len) {
  const uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  if (len < 8) {
    for (size_t i = 0; i < len; i++) {
      unsigned char c = (unsigned char)text[i];
      if (c == 0 || c >= 0x80) return false;
    }
    return true;
  }
  // Whole words, then the word that ends at len (overlapping the last one).
  for (size_t i = 0;; i += 8) {
    if (i + 8 > len) i = len - 8;
    uint64_t word;
    memcpy(&word, text + i, sizeof word);
    // A byte of 0 borrows into its high bit; when no byte has its high bit
    // set, nothing else can.
    if (((word - ones) | word) & highs) return false;
    if (i + 8 == len) return true;
  }
}

// Whether a cell kept as text is well-formed UTF-8 without NUL.
inline bool is_valid_text(const char *text, size_t len) {
  return is_plain_ascii(text, len) || tolvar_check_bytes(text, len) == TOLVAR_BYTES_OK;
}

// How a read writes numbers, dates and date-times, where that differs
// from the plain and ISO forms.
struct CellForms {
  NumberMarks marks;
  bool plain_marks;  // numbers need no rewriting
  char *scratch;     // room for a cell rewritten in the plain form, when they do
  DateForms dates;
};

// Points text and len at the cell in the plain number form: the cell
// itself when it holds no mark, or its rewriting in the scratch. False when
// its marks are misplaced, so that it is no number.
TOLVAR_ALWAYS_INLINE bool as_plain_number(const CellForms &forms, const char *&text, size_t &len) {
  if (forms.plain_marks || len == 0) return true;
  long plain_len;
  if (len <= kShortNumberRoom) {
    bool unchanged;
    plain_len = plain_short_number(forms.marks, text, len, forms.scratch, &unchanged);
    if (unchanged) return true;
  } else {
    plain_len = plain_number_text(forms.marks, text, len, forms.scratch);
  }
  if (plain_len < 0) return false;
  text = forms.scratch;
  len = (size_t)plain_len;
  return true;
}

// A number cell read from its masks under the read's marks (see
// read_marked_short_number), when numbers have other marks and the cell
// has 1 to 16 bytes; else form -1, and the plain text decides.
TOLVAR_ALWAYS_INLINE ShortMarkedNumber read_marked_number(const CellForms &forms,
                                                          const char *text, size_t len) {
  if (forms.plain_marks || len - 1 >= kShortNumberRoom) return kUndecidedNumber;
  return read_marked_short_number(forms.marks, text, len);
}

#endif
