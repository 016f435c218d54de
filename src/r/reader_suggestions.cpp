/*
 * Scans the first pass's per-column guesses once, counting the matching columns and quoting the
 * first three names into a fixed stack buffer, then raises one R warning worded by that count and
 * by whether a column fits only with grouping dots.
 */
#include "reader_suggestions.h"

#include <cstring>

#include <Rinternals.h>

#include "cells/column_types.h"
#include "reader_errors.h"

void suggest_decimal_comma(const ReadPlan *pass) {
  if (pass->comma_guesses == nullptr) return;
  // The first few columns by name are enough to point at the fix.
  constexpr int kNamed = 3;
  // Each name gets room for its label, two quotes and ", "; the spare 8 bytes take ", ..." and the
  // terminator.
  char list[kNamed * (COLUMN_LABEL_SIZE + 4) + 8] = "";
  char label[COLUMN_LABEL_SIZE];
  int64_t count = 0;
  bool grouped = false;
  for (int64_t j = 0; j < pass->ncol; j++) {
    const DecimalCommaGuess &guess = pass->comma_guesses[j];
    if (pass->types[j] != TOLVAR_CHARACTER || pass->inference[j].unseen ||
        !(guess.plain || guess.grouped))
      continue;
    grouped = grouped || !guess.plain;
    // Later matches still count and still set grouped: with five, three are named and ", ..."
    // follows.
    if (count++ >= kNamed) continue;
    SEXP name = Rf_mkCharLenCE(pass->names.text[j], (int)pass->names.length[j], CE_UTF8);
    if (count > 1) strcat(list, ", ");
    strcat(list, "\"");
    strcat(list, quotable_text(Rf_translateChar(name), label));
    strcat(list, "\"");
  }
  if (count == 0) return;
  if (count > kNamed) strcat(list, ", ...");
  Rf_warning(
      "%s %s read as character, but %s numbers with a decimal comma%s: use "
      "decimal_mark = \",\"%s?",
      count == 1 ? "column" : "columns", list, count == 1 ? "its values are" : "their values are",
      grouped ? " and grouping dots" : "", grouped ? ", grouping_mark = \".\"" : "");
}
