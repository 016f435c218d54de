/*
 * Turns a recorded ReadFault into an R error. raise_read_fault picks the message by the fault's
 * kind, and the kinds tied to a cell go to helpers that quote the column's name when the fault
 * carries one. Column indexes count from zero and are printed plus one, while rows are printed as
 * stored. Names are shortened into stack buffers before they reach Rf_error, which jumps out of
 * the function without returning; the code here therefore keeps only plain arrays and pointers,
 * nothing that needs a destructor.
 */
#include "reader_errors.h"

#include <cstdio>
#include <cstring>

#include <Rinternals.h>

#include "read/reader_parser.h"

const char *quotable_text(const char *text, char *buffer) {
  size_t len = strlen(text);
  // A text of exactly 200 bytes is copied whole with its terminator, 201 bytes; a cut one takes at
  // most 200 plus four for the dots and terminator, so a buffer of COLUMN_LABEL_SIZE (204) holds
  // either.
  if (len <= QUOTED_TEXT_BYTES) {
    memcpy(buffer, text, len + 1);
    return buffer;
  }
  // Cutting at a fixed byte could split a character. If a three-byte character starts at offset
  // 199, the cut moves back to 199 and the result is 202 bytes long.
  size_t cut = utf8_character_start(text, QUOTED_TEXT_BYTES);
  memcpy(buffer, text, cut);
  memcpy(buffer + cut, "...", 4);
  return buffer;
}

namespace {

// The name of the fault's column for messages, in the native encoding, or
// "V<column>" when the fault names none, written into `buffer` as
// quotable_text writes it.
const char *column_label(const ReadFault *fault, char *buffer) {
  if (fault->column_name != nullptr) {
    // The name comes with a length, so it is not read up to a NUL. Marking it as UTF-8 is what
    // lets Rf_translateChar convert it to the native encoding.
    SEXP name = Rf_mkCharLenCE(fault->column_name, (int)fault->column_name_length, CE_UTF8);
    return quotable_text(Rf_translateChar(name), buffer);
  }
  // Column index 0 becomes "V1".
  snprintf(buffer, COLUMN_LABEL_SIZE, "V%lld", (long long)(fault->column + 1));
  return buffer;
}

// "at row R, column C" messages: the column is named when the fault has its name.
[[noreturn]] void raise_in_cell(const ReadFault *fault, const char *what) {
  int column = (int)(fault->column + 1);
  // Without a name the message stops at the number, since column_label would only repeat it as
  // "V3" for column 3.
  if (fault->column_name == nullptr)
    Rf_error("CSV contains %s at row %.0f, column %d", what, fault->row, column);
  char label[COLUMN_LABEL_SIZE];
  Rf_error("CSV contains %s at row %.0f, column %d (\"%s\")", what, fault->row, column,
           column_label(fault, label));
}

[[noreturn]] void raise_unclosed_quote(const ReadFault *fault) {
  // A negative column means that only the row is known. This test must come before the plus one
  // below, which would turn -1 into a column 0.
  if (fault->column < 0) Rf_error("CSV row %.0f opens a quote that is never closed", fault->row);
  int column = (int)(fault->column + 1);
  if (fault->column_name == nullptr)
    Rf_error("CSV row %.0f, column %d opens a quote that is never closed", fault->row, column);
  char label[COLUMN_LABEL_SIZE];
  Rf_error("CSV row %.0f, column %d (\"%s\") opens a quote that is never closed", fault->row,
           column, column_label(fault, label));
}

[[noreturn]] void raise_bad_escape(const ReadFault *fault) {
  // The quote byte escapes itself, and the double quote always does.
  char own[4] = "";
  // For this kind of fault, count carries the quote byte. A single quote makes own a backslash,
  // the quote and a space, which with the terminator fill its four bytes; a double quote leaves it
  // empty, so the message does not list that escape twice.
  if (fault->count != '"') snprintf(own, sizeof own, "\\%c ", (char)fault->count);
  int column = (int)(fault->column + 1);
  if (fault->column_name == nullptr)
    Rf_error(
        "CSV row %.0f, column %d holds a backslash that is not one of the escapes "
        "%s\\\" \\\\ \\n \\t \\r",
        fault->row, column, own);
  char label[COLUMN_LABEL_SIZE];
  Rf_error(
      "CSV row %.0f, column %d (\"%s\") holds a backslash that is not one of the escapes "
      "%s\\\" \\\\ \\n \\t \\r",
      fault->row, column, column_label(fault, label), own);
}

[[noreturn]] void raise_bad_encoding(const ReadFault *fault) {
  int column = (int)(fault->column + 1);
  // For this kind, text holds the name of the encoding that the bytes failed to match.
  if (fault->column_name == nullptr)
    Rf_error("CSV contains bytes that are not valid %s at row %.0f, column %d", fault->text,
             fault->row, column);
  char label[COLUMN_LABEL_SIZE];
  Rf_error("CSV contains bytes that are not valid %s at row %.0f, column %d (\"%s\")", fault->text,
           fault->row, column, column_label(fault, label));
}

// An input in messages about several: its path (or URL, or connection).
const char *input_label(const char *path) { return path != nullptr ? path : "text"; }

// UTF-8 text in the native encoding.
const char *native_text(const char *utf8) { return Rf_translateChar(Rf_mkCharCE(utf8, CE_UTF8)); }

}  // namespace

void raise_read_fault(const ReadFault *fault) {
  const char *path = fault->path;
  char label[COLUMN_LABEL_SIZE];
  // No case needs a break, because each ends in Rf_error or a [[noreturn]] helper. Where a case
  // tests path, the second Rf_error is reached only when path is null, which means the input was
  // text and not a file.
  switch (fault->kind) {
    case FaultKind::none:
    case FaultKind::out_of_memory: Rf_error("Ran out of memory while reading CSV");
    case FaultKind::cannot_open: Rf_error("Cannot open CSV file: %s", path);
    case FaultKind::cannot_read:
      if (path != nullptr) Rf_error("Cannot read CSV file: %s: %s", path, fault->reason);
      Rf_error("Cannot read CSV text: %s", fault->reason);
    case FaultKind::parser_not_created: Rf_error("Cannot create CSV parser");
    case FaultKind::unknown_encoding:
      Rf_error("Cannot convert from encoding \"%s\" to UTF-8", fault->text);
    case FaultKind::parser_out_of_memory:
      if (path != nullptr) Rf_error("Ran out of memory while parsing CSV file: %s", path);
      Rf_error("Ran out of memory while parsing CSV text");
    case FaultKind::parser_failed:
      if (path != nullptr) Rf_error("CSV parser failed while reading file: %s", path);
      Rf_error("CSV parser failed while reading text");
    // A file can be altered between the two passes, so its message says so; for text the same
    // mismatch is reported as an internal error.
    case FaultKind::changed_input:
      if (path != nullptr) Rf_error("CSV file changed while it was being read: %s", path);
      Rf_error("Internal error: CSV text parsed differently on the second pass");
    case FaultKind::record_too_long:
      Rf_error("CSV row %.0f exceeds tolvar's maximum record size of %u bytes", fault->row,
               READER_MAX_RECORD_BYTES);
    case FaultKind::unclosed_quote: raise_unclosed_quote(fault);
    case FaultKind::embedded_nul: raise_in_cell(fault, "an embedded NUL");
    case FaultKind::invalid_utf8: raise_in_cell(fault, "invalid UTF-8");
    case FaultKind::bad_encoding: raise_bad_encoding(fault);
    case FaultKind::too_many_columns:
      Rf_error("CSV exceeds tolvar's maximum of %d columns", (int)fault->expected);
    case FaultKind::wrong_field_count:
      // A row with one field where three belong reads "has 1 field; expected 3".
      Rf_error("CSV row %.0f has %d %s; expected %d", fault->row, (int)fault->count,
               fault->count == 1 ? "field" : "fields", (int)fault->expected);
    case FaultKind::value_error:
      Rf_error("Cannot parse row %.0f, column %d (\"%s\") as %s: \"%s\"", fault->row,
               (int)(fault->column + 1), column_label(fault, label), fault->text, fault->excerpt);
    case FaultKind::too_many_rows:
      Rf_error("CSV has more than %d rows, which is more than a data frame can hold",
               (int)fault->expected);
    case FaultKind::col_names_length:
      Rf_error("col_names has length %d but the CSV has %d columns", (int)fault->count,
               (int)fault->expected);
    case FaultKind::col_types_length:
      Rf_error("col_types has length %d but the CSV has %d columns", (int)fault->count,
               (int)fault->expected);
    case FaultKind::unknown_name:
      Rf_error("%s names \"%s\", which is not a column of the CSV", fault->text,
               quotable_text(fault->name, label));
    case FaultKind::select_out_of_range:
      // Here count is the requested position and is printed as it stands, without the plus one
      // that column takes.
      Rf_error("col_select has position %d, but the CSV has %d columns", (int)fault->count,
               (int)fault->expected);
    case FaultKind::select_twice:
      Rf_error("col_select selects column %d (\"%s\") twice", (int)(fault->column + 1),
               column_label(fault, label));
    case FaultKind::select_skipped:
      Rf_error("col_select selects column %d (\"%s\"), which col_types skips",
               (int)(fault->column + 1), column_label(fault, label));
    case FaultKind::bad_escape: raise_bad_escape(fault);
    case FaultKind::conversion_out_of_memory:
      Rf_error("Ran out of memory converting a %lu-byte numeric cell", (unsigned long)fault->count);
    case FaultKind::empty_input: Rf_error("\"%s\" is empty", input_label(path));
    // Two inputs share one fault: path and text describe the first and its columns, name and
    // reason the second. Both column texts are arguments of the same call, so each needs its own
    // buffer; with one, the second copy would overwrite the first.
    case FaultKind::input_columns_differ: {
      char theirs[COLUMN_LABEL_SIZE];
      Rf_error("\"%s\" has columns %s; \"%s\" has %s", input_label(path),
               quotable_text(native_text(fault->text), label), input_label(fault->name),
               quotable_text(native_text(fault->reason), theirs));
    }
    case FaultKind::input_column_count_differs:
      Rf_error("\"%s\" has %d columns; \"%s\" has %d", input_label(path), (int)fault->count,
               input_label(fault->name), (int)fault->expected);
  }
  // Reached only if kind holds a value that no case lists; it keeps the function's promise not to
  // return.
  Rf_error("Ran out of memory while reading CSV");
}
