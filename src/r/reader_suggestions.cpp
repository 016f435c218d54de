#include "reader_suggestions.h"

#include <cstring>

#include "reader_errors.h"

void suggest_decimal_comma(SEXP names, const int64_t *columns, int64_t count, bool grouped) {
  // The first few columns by name are enough to point at the fix.
  constexpr int64_t kNamed = 3;
  char list[kNamed * (COLUMN_LABEL_SIZE + 4) + 8] = "";
  char label[COLUMN_LABEL_SIZE];
  for (int64_t k = 0; k < count && k < kNamed; k++) {
    if (k > 0) strcat(list, ", ");
    strcat(list, "\"");
    strcat(list, column_label(names, columns[k], label));
    strcat(list, "\"");
  }
  if (count > kNamed) strcat(list, ", ...");
  Rf_warning(
      "%s %s read as character, but %s numbers with a decimal comma%s: use "
      "decimal_mark = \",\"%s?",
      count == 1 ? "column" : "columns", list, count == 1 ? "its values are" : "their values are",
      grouped ? " and grouping dots" : "", grouped ? ", grouping_mark = \".\"" : "");
}
