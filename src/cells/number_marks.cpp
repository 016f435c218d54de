#include "number_marks.h"

#include "classify_kernels.h"

long plain_number_text(const NumberMarks &marks, const char *text, size_t len, char *out) {
  size_t n = 0;
  size_t i = 0;
  if (i < len && tolvar::is_sign(text[i])) out[n++] = text[i++];
  // The integer digits: plain, or in groups of three after a first group
  // of one to three.
  size_t group = 0;  // digits in the current group
  bool grouped = false;
  for (; i < len; ++i) {
    const char c = text[i];
    if (tolvar::is_digit(c)) {
      out[n++] = c;
      ++group;
      if (grouped && group > 3) return -1;
      continue;
    }
    if (marks.grouping == 0 || c != marks.grouping) break;
    if (group == 0 || (grouped ? group != 3 : group > 3)) return -1;
    grouped = true;
    group = 0;
  }
  if (grouped && group != 3) return -1;
  // The rest: the decimal mark made '.', and no grouping mark or stray '.'.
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
