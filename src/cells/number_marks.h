// Numbers written with other decimal and grouping marks ("1.234,56"),
// rewritten into the plain form ("1234.56") that the recognisers and the
// exact conversion read, so that a marked number has the very value of its
// plain text and no second converter exists.
#ifndef TOLVAR_NUMBER_MARKS_H
#define TOLVAR_NUMBER_MARKS_H

#include <cstddef>

#include "classify_kernels.h"

struct NumberMarks {
  char decimal;   // the decimal mark: '.' by default
  char grouping;  // the mark between groups of three integer digits; 0 for none
};

constexpr NumberMarks kPlainMarks = {'.', 0};

// Whether numbers are written in the plain form, which needs no rewriting.
inline bool marks_are_plain(const NumberMarks &marks) {
  return marks.decimal == '.' && marks.grouping == 0;
}

// Rewrites `text` into `out` (room for `len` bytes; the plain form is never
// longer) with the grouping marks taken out and the decimal mark made '.',
// and returns the plain length; or returns -1 when the marks are misplaced,
// so that the text can be no number: a grouping mark anywhere but between
// the integer digits (first group of one to three digits, every later group
// of exactly three, as in "1.234.567"), or a '.' that is neither mark. A
// text without marks comes out as it is; whether the plain text is a number
// is for the recognisers to say.
// Inline: the reader calls it for every number cell of a read with marks.
inline long plain_number_text(const NumberMarks &marks, const char *text, size_t len, char *out) {
  size_t n = 0;
  size_t i = 0;
  if (i < len && tolvar::is_sign(text[i])) out[n++] = text[i++];
  // The integer digits: plain, or in groups of three after a first group
  // of one to three.
  const size_t first = i;
  while (i < len && tolvar::is_digit(text[i])) out[n++] = text[i++];
  if (i < len && marks.grouping != 0 && text[i] == marks.grouping) {
    if (i == first || i - first > 3) return -1;
    do {
      if (len - i < 4 || !tolvar::is_digit(text[i + 1]) || !tolvar::is_digit(text[i + 2]) ||
          !tolvar::is_digit(text[i + 3]))
        return -1;
      out[n] = text[i + 1];
      out[n + 1] = text[i + 2];
      out[n + 2] = text[i + 3];
      n += 3;
      i += 4;
    } while (i < len && text[i] == marks.grouping);
    if (i < len && tolvar::is_digit(text[i])) return -1;
  }
  // The fraction after the decimal mark, made '.'.
  if (i < len && text[i] == marks.decimal) {
    out[n++] = '.';
    ++i;
    while (i < len && tolvar::is_digit(text[i])) out[n++] = text[i++];
  }
  // The rest (an exponent, a word): no grouping mark or stray '.'; a second
  // decimal mark is left for the recognisers to refuse.
  for (; i < len; ++i) {
    const char c = text[i];
    if (c == marks.decimal) {
      out[n++] = '.';
      continue;
    }
    if (c == '.' || (marks.grouping != 0 && c == marks.grouping)) return -1;
    out[n++] = c;
  }
  return static_cast<long>(n);
}

#endif
