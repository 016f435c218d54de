// The text of a quoted cell as it is written and as it is meant: doubled
// quotes and backslash escapes, rewritten in place. Pure byte functions,
// shared by the engines and by the reader, which unquotes a cell that
// spaces kept the parser from seeing as quoted.
#ifndef VEX_QUOTED_TEXT_H
#define VEX_QUOTED_TEXT_H

#include <stdint.h>

// Every pair of quote bytes in the text becomes one, reading from the left;
// the byte after a removed quote is kept without being compared. Rewrites in
// place and returns the new length.
uint64_t collapse_doubled_quotes(unsigned char *text, uint64_t len, unsigned char quote);

// What the backslash escape \byte stands for, inside text quoted by
// `quote`; -1 when the backslash escapes nothing.
inline int escaped_byte(unsigned char byte, unsigned char quote) {
  switch (byte) {
    case '"':
    case '\\': return byte;
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    default: return byte == quote ? byte : -1;
  }
}

// The quoted part of a cell with backslash escapes: each escape becomes the
// byte it stands for and a doubled quote one quote, reading from the left.
// A backslash that escapes nothing is kept with the byte after it, and
// sets *bad. Rewrites in place and returns the new length.
uint64_t unescape_quoted(unsigned char *text, uint64_t len, unsigned char quote, bool *bad);

#endif  // VEX_QUOTED_TEXT_H
