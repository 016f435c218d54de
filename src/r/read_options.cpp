// The routines' arguments, checked and settled into the read's options.
#include "read_options.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "cells/column_types.h"

namespace {

// Turns R arguments into the ReadOptions a read runs on, raising an R error at the first value it
// refuses. Positional arguments pass check_read_arguments and then settle_read_options. A named
// list goes to settle_read_options_list, which calls settle_read_options for the defaults and then
// overwrites them option by option. Order matters there: the defaults clear the whole record, and
// the quote and mark checks read the delimiter and quote already settled. Arrays come from R_alloc
// and strings may point into R's own, so nothing is freed here and the results must not outlive
// the .Call.
bool is_single_string(SEXP x) {
  return TYPEOF(x) == STRSXP && XLENGTH(x) == 1 && STRING_ELT(x, 0) != NA_STRING;
}

// Fills the NA set from `na`; its arrays live until the .Call returns.
void build_na_set(SEXP na, tolvar_na_set *set) {
  set->strings = nullptr;
  set->lengths = nullptr;
  set->count = 0;
  // NULL and character(0) both leave an empty set with null arrays.
  if (na == R_NilValue || XLENGTH(na) == 0) return;
  R_xlen_t count = XLENGTH(na);
  set->strings = (const char **)R_alloc((size_t)count, sizeof(const char *));
  set->lengths = (uint64_t *)R_alloc((size_t)count, sizeof(uint64_t));
  for (R_xlen_t i = 0; i < count; i++) {
    SEXP element = STRING_ELT(na, i);
    if (element == NA_STRING) Rf_error("'na' may not contain NA");
    const char *utf8 = Rf_translateCharUTF8(element);
    set->strings[i] = utf8;
    set->lengths[i] = strlen(utf8);
  }
  set->count = (int64_t)count;
}

// The code of a type name as C_read_csv has always taken it: a name it does
// not know, NA, and the names of the types it never had, mean character.
int32_t lenient_type_code(SEXP type_name) {
  // NA is tested before translation, which would otherwise turn it into the text "NA" and look
  // that up.
  if (type_name == NA_STRING) return TOLVAR_CHARACTER;
  const ColumnType *type = find_column_type(Rf_translateChar(type_name));
  // find_column_type may know a type with a code above TOLVAR_CHARACTER; such a type becomes
  // character here, whereas strict_type_code returns its code.
  return type != nullptr && type->code <= TOLVAR_CHARACTER ? type->code : TOLVAR_CHARACTER;
}

}  // namespace

unsigned char check_read_arguments(SEXP file, SEXP text, SEXP delimiter, SEXP na, SEXP col_types) {
  // The two tests are equal when both arguments are NULL and when both are given, so one
  // comparison refuses both cases.
  if ((file == R_NilValue) == (text == R_NilValue))
    Rf_error("Supply exactly one of 'file' and 'text'");
  if (file != R_NilValue && !is_single_string(file))
    Rf_error("'file' must be a single non-missing file path");
  if (text != R_NilValue && !is_single_string(text))
    Rf_error("'text' must be a single non-missing string");
  if (!is_single_string(delimiter)) Rf_error("'delimiter' must be a single character");
  if (na != R_NilValue && TYPEOF(na) != STRSXP) Rf_error("'na' must be a character vector or NULL");
  if (col_types != R_NilValue && TYPEOF(col_types) != STRSXP)
    Rf_error("'col_types' must be a character vector or NULL");

  // The bytes R stores, untranslated: a multi-byte character is refused
  // whatever the session's encoding.
  SEXP delimiter_string = STRING_ELT(delimiter, 0);
  // An empty string yields the terminating 0 here and is then refused by its length.
  unsigned char byte = (unsigned char)CHAR(delimiter_string)[0];
  // Both tests are needed: "é" has two bytes in UTF-8 and fails on length, but is the single byte
  // 0xE9 in Latin-1 and fails on range.
  if (LENGTH(delimiter_string) != 1 || byte >= 0x80)
    Rf_error("'delimiter' must be a single ASCII byte");
  if (byte == '\n' || byte == '\f' || byte == '\r' || byte == '"')
    Rf_error("'delimiter' may not be a newline, carriage return, form feed or quote");
  return byte;
}

// Expects arguments that are already checked. Everything in the options record is overwritten, so
// a caller with more options to set must do so afterwards. `header` is 0, 1 or NA; NA_LOGICAL and
// NA_INTEGER are the same int, so either asks for detection.
void settle_read_options(ReadCall *call, int32_t header, unsigned char delimiter, SEXP na,
                         SEXP col_types, int32_t sniff) {
  ReadOptions *options = &call->request.options;
  memset(options, 0, sizeof *options);
  options->header = header == NA_INTEGER ? HEADER_DETECT : header;
  options->delimiter = delimiter;
  options->sniff = sniff;
  build_na_set(na, &options->na);
  call->col_names = R_NilValue;
  options->max_rows = ALL_ROWS;
  // A comment byte is stored as 0 to 255, which leaves -1 free to mean none.
  options->comment = -1;
  options->marks = kPlainMarks;
  options->time_zone = "UTC";
  options->quote = '"';
  options->threads = 1;
  if (col_types == R_NilValue) return;
  // An empty col_types is refused at the first row, by its length.
  R_xlen_t count = XLENGTH(col_types);
  // R_alloc returns NULL for zero bytes; the spare element keeps the pointer non-null, so an empty
  // col_types stays distinct from an absent one.
  int32_t *codes = (int32_t *)R_alloc((size_t)count + 1, sizeof(int32_t));
  for (R_xlen_t j = 0; j < count; j++) codes[j] = lenient_type_code(STRING_ELT(col_types, j));
  options->col_types = codes;
  options->col_types_count = (int64_t)count;
}

namespace {

SEXP list_element(SEXP list, const char *name) { return option_element(list, name); }

// Declared noreturn because callers go on as if the value were good: thread_count, for one, leaves
// `count` unset on this path.
[[noreturn]] void raise_bad_option(const char *name) {
  Rf_error("Option '%s' has a value the reader cannot take", name);
}

// Also enforces presence: an absent option comes back as R_NilValue, which fails the type test. An
// optional string must therefore be looked up with list_element before this is called.
const char *single_string(SEXP list, const char *name) {
  SEXP value = list_element(list, name);
  if (TYPEOF(value) != STRSXP || XLENGTH(value) != 1 || STRING_ELT(value, 0) == NA_STRING)
    raise_bad_option(name);
  return Rf_translateCharUTF8(STRING_ELT(value, 0));
}

// NA passes through as NA_LOGICAL. Callers compare with 1 or 0 explicitly, so that NA counts as
// neither; testing the result for truth would take NA as TRUE.
int32_t single_flag(SEXP list, const char *name) {
  SEXP value = list_element(list, name);
  if (TYPEOF(value) != LGLSXP || XLENGTH(value) != 1) raise_bad_option(name);
  return LOGICAL(value)[0];
}

// Takes doubles from 0 up, including Inf, which n_max uses for no limit. An integer vector is
// refused, so the list must hold 10 and not 10L.
double single_number(SEXP list, const char *name) {
  SEXP value = list_element(list, name);
  if (TYPEOF(value) != REALSXP || XLENGTH(value) != 1 || ISNAN(REAL(value)[0]) ||
      REAL(value)[0] < 0)
    raise_bad_option(name);
  return REAL(value)[0];
}

const char **utf8_strings(SEXP strings, const char *name) {
  R_xlen_t count = XLENGTH(strings);
  const char **utf8 = (const char **)R_alloc((size_t)count + 1, sizeof(const char *));
  for (R_xlen_t k = 0; k < count; k++) {
    if (STRING_ELT(strings, k) == NA_STRING) raise_bad_option(name);
    utf8[k] = Rf_translateCharUTF8(STRING_ELT(strings, k));
  }
  return utf8;
}

// Unlike lenient_type_code, raises an error for an unknown name, and takes "guess" and "skip",
// whose codes are not looked up among the column types.
int32_t strict_type_code(const char *name) {
  if (strcmp(name, "guess") == 0) return COLUMN_GUESS;
  if (strcmp(name, "skip") == 0) return COLUMN_SKIP;
  const ColumnType *type = find_column_type(name);
  if (type == nullptr) Rf_error("Unknown column type \"%s\" in col_types", name);
  return type->code;
}

void settle_col_types(ReadOptions *options, SEXP col_types) {
  if (col_types == R_NilValue) return;
  if (TYPEOF(col_types) != STRSXP) raise_bad_option("col_types");
  R_xlen_t count = XLENGTH(col_types);
  const char **names = utf8_strings(col_types, "col_types");
  int32_t *codes = (int32_t *)R_alloc((size_t)count + 1, sizeof(int32_t));
  for (R_xlen_t j = 0; j < count; j++) codes[j] = strict_type_code(names[j]);
  options->col_types = codes;
  options->col_types_count = (int64_t)count;
  // Without names, col_type_names stays null from the cleared record. With them, names and codes
  // run in parallel, one name for each code.
  SEXP by_name = Rf_getAttrib(col_types, R_NamesSymbol);
  if (by_name != R_NilValue) options->col_type_names = utf8_strings(by_name, "col_types");
}

void settle_col_select(ReadOptions *options, SEXP col_select) {
  if (col_select == R_NilValue) return;
  R_xlen_t count = XLENGTH(col_select);
  options->select_count = (int64_t)count;
  // Names are passed on as they are, even when there are none; an empty integer vector is refused
  // below, because its first element decides the direction.
  if (TYPEOF(col_select) == STRSXP) {
    options->select_names = utf8_strings(col_select, "col_select");
    return;
  }
  if (TYPEOF(col_select) != INTSXP || count == 0) raise_bad_option("col_select");
  // All positive: the columns kept, in order; all negative: those left out.
  options->select_leaves_out = INTEGER(col_select)[0] < 0;
  int32_t *positions = (int32_t *)R_alloc((size_t)count + 1, sizeof(int32_t));
  for (R_xlen_t k = 0; k < count; k++) {
    int position = INTEGER(col_select)[k];
    // The first element fixes the sign for the rest, so c(2L, -1L) is refused at its second.
    // NA_INTEGER is the smallest int and must be caught before the negation below, which would
    // overflow on it.
    if (position == NA_INTEGER || position == 0 || (position < 0) != options->select_leaves_out)
      raise_bad_option("col_select");
    // Stored zero-based and without sign: c(3L, 1L) becomes 2, 0, and c(-2L, -5L) becomes 1, 4
    // with select_leaves_out set.
    positions[k] = (position < 0 ? -position : position) - 1;
  }
  options->select_positions = positions;
}

// A mark is one ASCII byte; the R code has checked which.
char single_mark(SEXP list, const char *name, bool may_be_empty) {
  const char *text = single_string(list, name);
  if (text[0] == '\0' && may_be_empty) return 0;
  if (strlen(text) != 1 || (unsigned char)text[0] >= 0x80) raise_bad_option(name);
  return text[0];
}

// Needs the delimiter and quote already settled. Without decimal_mark the plain marks stay and
// grouping_mark is not looked at; with it, grouping_mark must be present too, though it may be
// empty.
void settle_marks(ReadOptions *options, SEXP list) {
  if (list_element(list, "decimal_mark") == R_NilValue) return;
  options->marks.decimal = single_mark(list, "decimal_mark", false);
  options->marks.grouping = single_mark(list, "grouping_mark", true);
  const NumberMarks &marks = options->marks;
  if (marks.decimal == marks.grouping) Rf_error("'decimal_mark' and 'grouping_mark' must differ");
  // The marks are known to differ by now, so comparing with the decimal one is enough to pick the
  // option's name for the message. A grouping mark of 0 means none and must not match a delimiter
  // or quote that is itself 0.
  for (char mark : {marks.decimal, marks.grouping}) {
    const char *name = mark == marks.decimal ? "decimal_mark" : "grouping_mark";
    if (mark != 0 && mark == (char)options->delimiter)
      Rf_error("'%s' may not be the delimiter", name);
    if (mark != 0 && mark == (char)options->quote) Rf_error("'%s' may not be the quote", name);
  }
}

// A format compiled for the whole read; NULL keeps the ISO form.
const DateFormat *settle_format(SEXP list, const char *name) {
  if (list_element(list, name) == R_NilValue) return nullptr;
  const char *format = single_string(list, name);
  // Allocated with R_alloc because the options keep the pointer after this function returns.
  DateFormat *compiled = (DateFormat *)R_alloc(1, sizeof(DateFormat));
  const char *where = nullptr;
  switch (compile_date_format(format, compiled, &where)) {
    case DateFormatFault::none: return compiled;
    case DateFormatFault::unknown_directive:
      if (*where == '\0') Rf_error("'%s' ends in a lone \"%%\"", name);
      // `where` points just past the percent sign. A directive starting with O is shown with two
      // characters, so "%Oq" appears whole, while others show one.
      Rf_error("'%s' has the unknown directive \"%%%.*s\"", name, *where == 'O' ? 2 : 1, where);
    case DateFormatFault::incomplete:
      Rf_error("'%s' must give the year, and the month and day or the day of the year: \"%s\"",
               name, format);
    case DateFormatFault::too_long: Rf_error("'%s' is too long: \"%s\"", name, format);
  }
  return nullptr;
}

// The match is exact: "Etc/UTC" counts as a zone of its own, and its date-times then go through
// R's conversion.
bool is_utc_name(const char *zone) { return strcmp(zone, "UTC") == 0 || strcmp(zone, "GMT") == 0; }

// Absent from lists that predate them: the double quote, without escapes.
void settle_quoting(ReadOptions *options, SEXP list, unsigned char delimiter) {
  if (list_element(list, "quote") != R_NilValue) {
    const char *quote = single_string(list, "quote");
    unsigned char byte = (unsigned char)quote[0];
    // An empty quote gives byte 0. The delimiter is also 0 when none was given, so without the
    // `byte != 0` test an empty quote would be refused in that case.
    if (strlen(quote) > 1 || byte >= 0x80 || byte == '\n' || byte == '\r' ||
        (byte != 0 && byte == delimiter))
      raise_bad_option("quote");
    options->quote = byte;
  }
  if (list_element(list, "escape_backslash") != R_NilValue) {
    options->escape_backslash = single_flag(list, "escape_backslash") == 1;
    // Tests the quote stored just above, or the default double quote, so this has to follow the
    // quote's settling.
    if (options->escape_backslash && (options->quote == '\\' || delimiter == '\\'))
      raise_bad_option("escape_backslash");
  }
}

// More threads than this would only divide the input into chunks too small
// to pay for their start; any count gives the same result.
constexpr int32_t MOST_THREADS = 256;

int32_t thread_count(SEXP list) {
  SEXP value = list_element(list, "threads");
  double count;
  if (TYPEOF(value) == INTSXP && XLENGTH(value) == 1 && INTEGER(value)[0] != NA_INTEGER)
    count = INTEGER(value)[0];
  else if (TYPEOF(value) == REALSXP && XLENGTH(value) == 1 && !ISNAN(REAL(value)[0]))
    count = REAL(value)[0];
  else
    raise_bad_option("threads");
  // Written as a negation so that a NaN would fail too. Inf equals its own floor and passes, to be
  // capped below.
  if (!(count >= 1) || count != std::floor(count)) raise_bad_option("threads");
  // The cap comes before the cast, since converting a double too large for int32_t is undefined:
  // 1000 and Inf both give 256.
  return count > MOST_THREADS ? MOST_THREADS : (int32_t)count;
}

// Knows these four spellings and no others; "Utf-8" would be kept as the name of an encoding to
// convert from.
bool is_utf8_name(const char *encoding) {
  return strcmp(encoding, "UTF-8") == 0 || strcmp(encoding, "utf-8") == 0 ||
         strcmp(encoding, "UTF8") == 0 || strcmp(encoding, "utf8") == 0;
}

// The names given for the columns, in UTF-8 (bytes-encoded names as they are).
void settle_col_names(ReadCall *call, SEXP col_names) {
  R_xlen_t count = XLENGTH(col_names);
  const char **utf8 = (const char **)R_alloc((size_t)count + 1, sizeof(const char *));
  for (R_xlen_t k = 0; k < count; k++) {
    SEXP name = STRING_ELT(col_names, k);
    // Rf_translateCharUTF8 raises an error on a string marked as bytes, so those are taken raw.
    utf8[k] = Rf_getCharCE(name) == CE_BYTES ? CHAR(name) : Rf_translateCharUTF8(name);
  }
  // Kept beside the UTF-8 copies because the result's names are taken from this vector's own
  // strings. It needs no protection, being held by the options list that the .Call was given.
  call->col_names = col_names;
  call->request.options.col_names = utf8;
  call->request.options.col_names_count = (int64_t)count;
}

}  // namespace

// Names match exactly and the first of duplicates wins. An absent option and one holding NULL both
// give R_NilValue. A non-empty list must have names, which settle_read_options_list checks, so
// that has to run before any other lookup.
SEXP option_element(SEXP list, const char *name) {
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  for (R_xlen_t k = 0; k < XLENGTH(list); k++)
    if (strcmp(CHAR(STRING_ELT(names, k)), name) == 0) return VECTOR_ELT(list, k);
  return R_NilValue;
}

void settle_read_options_list(ReadCall *call, SEXP list) {
  ReadOptions *options = &call->request.options;
  if (TYPEOF(list) != VECSXP || Rf_getAttrib(list, R_NamesSymbol) == R_NilValue)
    Rf_error("'options' must be a named list");
  SEXP delimiter = list_element(list, "delim");
  // 0 stands for no delimiter given.
  unsigned char delimiter_byte = 0;
  if (delimiter != R_NilValue) {
    const char *text = single_string(list, "delim");
    delimiter_byte = (unsigned char)text[0];
    if (strlen(text) != 1 || delimiter_byte >= 0x80 || delimiter_byte == '\n' ||
        delimiter_byte == '\r' || delimiter_byte == '\f' || delimiter_byte == '"')
      raise_bad_option("delim");
  }
  SEXP na = list_element(list, "na");
  if (na != R_NilValue && TYPEOF(na) != STRSXP) raise_bad_option("na");
  int32_t header = single_flag(list, "header");
  if (header != NA_LOGICAL && header != 0) header = 1;
  // Has to come before every other setting, since it clears the record. col_types is passed as
  // NULL because the strict parser below handles it.
  settle_read_options(call, header, delimiter_byte, na, R_NilValue,
                      single_flag(list, "sniff") == 1);
  settle_col_types(options, list_element(list, "col_types"));

  SEXP col_names = list_element(list, "col_names");
  if (col_names != R_NilValue) {
    if (TYPEOF(col_names) != STRSXP) raise_bad_option("col_names");
    settle_col_names(call, col_names);
  }
  settle_col_select(options, list_element(list, "col_select"));

  options->skip_lines = single_number(list, "skip");
  double max_rows = single_number(list, "n_max");
  // Inf is how the list asks for the whole table; any other value is kept as the limit, 0
  // included.
  options->max_rows = max_rows == R_PosInf ? ALL_ROWS : max_rows;
  const char *comment = single_string(list, "comment");
  if (strlen(comment) > 1 || (unsigned char)comment[0] >= 0x80) raise_bad_option("comment");
  options->comment = comment[0] == '\0' ? -1 : (unsigned char)comment[0];
  options->trim_ws = single_flag(list, "trim_ws") == 1;
  // Absent from lists that predate them: short rows are errors and blank
  // lines are skipped.
  options->fill = list_element(list, "fill") != R_NilValue && single_flag(list, "fill") == 1;
  // The sense is inverted, and the comparison with 0 means that an NA leaves blank lines skipped.
  options->keep_blank_rows = list_element(list, "skip_empty_rows") != R_NilValue &&
                             single_flag(list, "skip_empty_rows") == 0;
  settle_quoting(options, list, delimiter_byte);
  const char *encoding = single_string(list, "encoding");
  // Null stands for UTF-8; settle_call reads it afterwards to decide whether `text` is translated
  // or taken as raw bytes.
  options->encoding = is_utf8_name(encoding) ? nullptr : encoding;
  options->detect_bom = 1;
  options->suggest_delimiter = delimiter != R_NilValue;
  options->report_delimiter = 1;
  // Absent from lists that predate it: inference then stays as it was.
  options->guess_dates =
      list_element(list, "guess_dates") != R_NilValue && single_flag(list, "guess_dates") == 1;
  settle_marks(options, list);
  // Follows settle_marks because it looks at the final marks: choosing either the delimiter or
  // other marks turns the suggestion off.
  options->suggest_decimal_comma = delimiter == R_NilValue && marks_are_plain(options->marks);
  options->date_forms.date = settle_format(list, "date_format");
  options->date_forms.datetime = settle_format(list, "datetime_format");
  // Without tz, the defaults hold: "UTC" and not zoned.
  if (list_element(list, "tz") != R_NilValue) {
    options->time_zone = single_string(list, "tz");
    options->zoned = !is_utc_name(options->time_zone);
  }
  options->guess_integer64 = list_element(list, "guess_integer64") != R_NilValue &&
                             single_flag(list, "guess_integer64") == 1;
  // Absent from lists that predate it: quoted cells then match NA strings.
  options->quoted_text =
      list_element(list, "quoted_na") != R_NilValue && single_flag(list, "quoted_na") == 0;
  // Optional, so that a list without it reads without a bar.
  options->progress =
      list_element(list, "progress") != R_NilValue && single_flag(list, "progress") == 1;
  // Optional, so that a list without it reads on one thread.
  if (list_element(list, "threads") != R_NilValue) options->threads = thread_count(list);
  // Set only by tests, to make the second pass's batches tiny.
  if (list_element(list, "chunk_bytes") != R_NilValue) {
    options->chunk_bytes = single_number(list, "chunk_bytes");
    // single_number lets 0 and fractions through, so anything under one byte is refused here.
    if (options->chunk_bytes < 1) raise_bad_option("chunk_bytes");
  }
  if (list_element(list, "open_path") != R_NilValue) {
    // Called for its check alone. The UTF-8 text is dropped, because the path to open is wanted in
    // the session's native encoding.
    single_string(list, "open_path");
    options->open_path = Rf_translateChar(STRING_ELT(list_element(list, "open_path"), 0));
  }
  // A non-null id_name is what adds the first column; it stays in UTF-8, as names_vector marks it
  // so.
  if (list_element(list, "id") != R_NilValue) call->id_name = single_string(list, "id");
}
