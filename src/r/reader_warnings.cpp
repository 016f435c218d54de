#include "reader_warnings.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <R_ext/Error.h>
#include <Rinternals.h>

#include "reader_errors.h"

namespace {

// R's warning texts are cut at 8192 bytes; the lines stop short of that
// and say how many columns they leave out.
constexpr size_t WARNING_BYTES = 7000;

bool is_reserved_word(const char *name) {
  static const char *const words[] = {
      "if",          "else",     "repeat",        "while",       "function", "for", "next",
      "break",       "TRUE",     "FALSE",         "NULL",        "Inf",      "NaN", "NA",
      "NA_integer_", "NA_real_", "NA_character_", "NA_complex_", "in"};
  for (const char *word : words)
    if (strcmp(name, word) == 0) return true;
  return false;
}

// Whether R takes the name as it is on the left of `=` in c(): an ASCII
// syntactic name. Any other name is written between backticks.
bool is_plain_name(const char *name) {
  unsigned char first = (unsigned char)name[0];
  if (!(isalpha(first) || first == '.') || first >= 0x80) return false;
  if (first == '.' && isdigit((unsigned char)name[1])) return false;
  for (const char *p = name; *p != '\0'; p++) {
    unsigned char c = (unsigned char)*p;
    if (c >= 0x80 || !(isalnum(c) || c == '.' || c == '_')) return false;
  }
  return !is_reserved_word(name);
}

}  // namespace

void warn_inexact_whole_numbers(SEXP names, int64_t first, const double *counts) {
  R_xlen_t ncol = XLENGTH(names) - first;
  char *message = R_alloc(WARNING_BYTES + 256, 1);
  size_t used = 0;
  int left_out = 0;
  for (R_xlen_t k = 0; k < ncol; k++) {
    if (counts[k] == 0) continue;
    char label[COLUMN_LABEL_SIZE];
    const char *name = quotable_text(Rf_translateChar(STRING_ELT(names, first + k)), label);
    const char *quote = is_plain_name(name) ? "" : "`";
    char line[3 * COLUMN_LABEL_SIZE + 160];
    int n = snprintf(line, sizeof line,
                     "%scolumn \"%s\": %.0f whole %s beyond the exact range of doubles; "
                     "use col_types = c(%s%s%s = \"integer64\")",
                     used == 0 ? "" : "\n", name, counts[k],
                     counts[k] == 1 ? "number is" : "numbers are", quote, name, quote);
    if (n < 0) continue;
    if (used + (size_t)n > WARNING_BYTES) {
      left_out++;
      continue;
    }
    memcpy(message + used, line, (size_t)n);
    used += (size_t)n;
  }
  if (used == 0) return;
  if (left_out > 0)
    used += (size_t)snprintf(message + used, 256, "\nand %d more %s", left_out,
                             left_out == 1 ? "column" : "columns");
  message[used] = '\0';
  Rf_warning("%s", message);
}
