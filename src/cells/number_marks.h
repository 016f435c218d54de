// Numbers written with other decimal and grouping marks ("1.234,56"),
// rewritten into the plain form ("1234.56") that the recognisers and the
// exact conversion read, so that a marked number has the very value of its
// plain text and no second converter exists.
#ifndef TOLVAR_NUMBER_MARKS_H
#define TOLVAR_NUMBER_MARKS_H

#include <cstddef>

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
long plain_number_text(const NumberMarks &marks, const char *text, size_t len, char *out);

#endif
