#' Read a CSV file or CSV text into a data frame
#'
#' Reads delimited text strictly: every row must have as many fields as the
#' first non-blank row, every value must fit its column's type, and every
#' field kept as text must be valid UTF-8 without NUL bytes. The input is
#' read twice: once to check it and settle the column types, once to fill
#' the columns. Blank lines are skipped wherever they occur. A UTF-8
#' byte-order mark at the start is ignored. Fields may be quoted with double
#' quotes, and a doubled quote inside a quoted field stands for one quote;
#' quoted fields may hold delimiters and line breaks.
#'
#' Column types, when not given, are inferred over all rows: a column is
#' logical when all its non-`NA` values are `TRUE`, `true`, `FALSE` or
#' `false`; integer when they are all whole numbers from -2147483647 to
#' 2147483647 without a decimal point or exponent; double when they are all
#' decimal numbers (with `Inf`, `-Inf` and `NaN`); otherwise character. A
#' column whose values are all `NA`, and every column of an input without
#' data rows, is character. Doubles are converted exactly as
#' [as.numeric()] converts the same text (see [strtod_mode()]).
#'
#' @section Dates, date-times and 64-bit integers:
#' Three more types can be asked for in `col_types`, and the first two can
#' be inferred with `guess_dates = TRUE`:
#' * `"date"`: ISO 8601 dates `YYYY-MM-DD`, years 0000 to 9999. The column
#'   is of class `Date`, and every value is identical to what [as.Date()]
#'   gives for the same text.
#' * `"datetime"`: a date, then `T` or one space, then `hh:mm`, optionally
#'   `:ss` with a fraction of any length, optionally followed by `Z` or an
#'   offset `+hh:mm`, `+hhmm` or `+hh` (or `-`); a date alone means
#'   midnight. The column is `POSIXct` with time zone `"UTC"`. Without an
#'   offset every value is identical, bit for bit, to
#'   `as.POSIXct(text, tz = "UTC", format = "%Y-%m-%dT%H:%M:%OS")` (with a
#'   space for the `T` where the text has one), fractional seconds
#'   included; an offset gives the same instant in UTC. As in R, second 60
#'   is the first second of the next minute and `24:00` the start of the
#'   next day; second 61, `24:30` or an offset beyond 14 hours is an error.
#' * `"integer64"`: whole numbers from -9223372036854775807 to
#'   9223372036854775807, read exactly into a `bit64::integer64` column,
#'   even beyond 2^53 where doubles lose digits. This needs the bit64
#'   package.
#'
#' A text that is not a value of its column's type is an error, for example
#' `'Cannot parse row 5, column 2 ("day") as date: "2023-02-29"'`; so are
#' out-of-range years, offsets and integers.
#'
#' @param file Path to a CSV file, a single string. It is expanded with
#'   [path.expand()]. Give exactly one of `file` and `text`.
#' @param header `TRUE` if the first non-blank row holds the column names,
#'   `FALSE` if it is data, or `NA` (the default) to decide from the row
#'   itself: it is a header unless one of its unquoted fields is a logical
#'   or a number. Without a header the columns are named `V1`, `V2`, ...
#' @param delim The field delimiter: one ASCII character other than a line
#'   feed, a carriage return, a form feed or the double quote. Tab, space,
#'   `";"` and `"|"` are all allowed.
#' @param na Character vector of field values that stand for `NA`, compared
#'   exactly, byte for byte (no trimming, case-sensitive), or `NULL` for
#'   none. Quoted and unquoted fields are compared alike. The default treats
#'   empty fields and `NA` as missing.
#' @param col_types `NULL` to infer the column types, or a character vector
#'   of `"logical"`, `"integer"`, `"double"`, `"character"`, `"date"`,
#'   `"datetime"` or `"integer64"`, either one per column or a single type
#'   for every column. Any other name means `"character"`.
#' @param text CSV text as a single string, instead of `file`.
#' @param guess_dates `FALSE` (the default) to infer only logical,
#'   integer, double and character columns. `TRUE` also infers a column
#'   whose non-`NA` values are all dates as `"date"`, and one whose values
#'   are all date-times, or dates and date-times, as `"datetime"`; every
#'   other column is inferred as with `FALSE`. With `TRUE` an unquoted date
#'   or date-time in the first row also makes it data rather than a header,
#'   as a number does.
#'
#' @return A `data.frame` with logical, integer, double and character
#'   columns (and `Date`, `POSIXct` and `integer64` columns where asked
#'   for) and automatic row names. An input without any non-blank row
#'   gives a data frame with no columns and no rows.
#'
#' @section Errors:
#' Every problem stops the read with an error; nothing is returned in part.
#' Errors about the data name the row (counting every line or record of the
#' input from 1, the header and blank lines included), the column (from 1)
#' and, where known, the column's name. Among them:
#' * `"Supply exactly one of 'file' and 'text'"`, and messages about the
#'   other arguments, such as `"'delimiter' must be a single ASCII byte"`;
#' * `"Cannot open CSV file: <path>"`, `"Cannot read CSV file: <path>"`;
#' * `"CSV row 3 has 1 field; expected 2"` for a row of the wrong width;
#' * `'Cannot parse row 3, column 1 ("x") as integer: "ab"'` for a
#'   value that does not fit a type given in `col_types`;
#' * `'CSV contains invalid UTF-8 at row 2, column 2 ("b")'`, and the
#'   same for an embedded NUL;
#' * `'CSV row 2, column 2 ("b") opens a quote that is never closed'`;
#' * `"CSV exceeds tolvar's maximum of 65536 columns"`, and a record longer
#'   than 8388607 bytes, or more rows than a data frame can hold;
#' * `"CSV file changed while it was being read: <path>"` when the file
#'   changes between the two passes.
#'
#' @seealso [sniff_csv()] to look at an input's shape and types without
#'   reading it, [tolvar_example()] for the example file.
#' @export
#' @examples
#' read_csv(tolvar_example("example.csv"))
#'
#' read_csv(text = "x,y\n1,a\n2,b\n")
#' read_csv(text = "1;2\n3;4\n", delim = ";", header = FALSE)
#' read_csv(text = "id,code\n1,007\n2,-\n", na = "-",
#'          col_types = c("integer", "character"))
#'
#' # Errors name the row, the column and its name
#' try(read_csv(text = "x\n12\nab\n", col_types = "integer"))
#'
#' # Dates and date-times, given or inferred
#' read_csv(text = "day,at\n2024-01-31,2024-01-31T09:30:00.25Z\n",
#'          col_types = c("date", "datetime"))
#' str(read_csv(text = "day,at\n2024-01-31,2024-01-31 09:30+01:00\n",
#'              guess_dates = TRUE))
#' try(read_csv(text = "day\n2023-02-29\n", col_types = "date"))
#'
#' # IDs beyond 2^53, exactly
#' if (requireNamespace("bit64", quietly = TRUE)) {
#'   read_csv(text = "id\n9007199254740993\n", col_types = "integer64")
#' }
read_csv <- function(file = NULL, header = NA, delim = ",", na = c("", "NA"),
                     col_types = NULL, text = NULL, guess_dates = FALSE) {
  check_guess_dates(guess_dates)
  if (is.character(file)) file <- path.expand(file)
  text <- as_session_utf8(text)
  na <- as_session_utf8(na)
  if (!guess_dates && !asks_for_new_types(col_types)) {
    return(.Call(C_read_csv, file, text, header, delim, na, col_types))
  }
  if (is.character(col_types) && "integer64" %in% col_types) require_bit64()
  options <- reader_options(header, delim, na, col_types, guess_dates, sniff = FALSE)
  .Call(C_read_csv_options, file, text, options)
}

#' Look at a CSV input without reading it into a data frame
#'
#' Reads the input once, with every check that [read_csv()] makes, and
#' reports whether its first non-blank row is a header, its shape, its
#' column names and the column types that [read_csv()] would infer. The
#' header is always detected from the row itself, as with `header = NA` in
#' [read_csv()].
#'
#' @inheritParams read_csv
#'
#' @return A list of five elements:
#'   \item{header}{`TRUE` when the first non-blank row is a header.}
#'   \item{ncol}{the number of columns, an integer.}
#'   \item{nrow}{the number of data rows, an integer (blank rows and the
#'     header row not counted).}
#'   \item{col_names}{the column names, a character vector.}
#'   \item{col_types}{the inferred types: `"logical"`, `"integer"`,
#'     `"double"` or `"character"` for each column, and with
#'     `guess_dates = TRUE` also `"date"` or `"datetime"`.}
#'   An input without any non-blank row gives `header = FALSE`, no columns
#'   and no rows.
#'
#' @section Errors:
#' The same as those of [read_csv()] about the arguments and about the
#' input, except the ones that need given column types.
#'
#' @export
#' @examples
#' sniff_csv(tolvar_example("example.csv"))
#' sniff_csv(text = "a,b\n1,x\n")
#' sniff_csv(text = "day,at\n2024-01-31,2024-01-31T09:30\n", guess_dates = TRUE)
sniff_csv <- function(file = NULL, delim = ",", na = c("", "NA"), text = NULL,
                      guess_dates = FALSE) {
  check_guess_dates(guess_dates)
  if (is.character(file)) file <- path.expand(file)
  text <- as_session_utf8(text)
  na <- as_session_utf8(na)
  if (!guess_dates) return(.Call(C_sniff_csv, file, text, delim, na))
  options <- reader_options(NA, delim, na, NULL, guess_dates, sniff = TRUE)
  sniffed <- .Call(C_read_csv_options, file, text, options)
  sniffed[c("header", "ncol", "nrow", "col_names", "col_types")]
}

# The column types that only the options routine reads; C_read_csv takes
# their names, like every name it does not know, for "character".
new_col_types <- c("date", "datetime", "integer64")

asks_for_new_types <- function(col_types) {
  is.character(col_types) && any(col_types %in% new_col_types)
}

check_guess_dates <- function(guess_dates) {
  if (!is.logical(guess_dates) || length(guess_dates) != 1L || is.na(guess_dates)) {
    stop("'guess_dates' must be TRUE or FALSE", call. = FALSE)
  }
}

# bit64 makes integer64 vectors behave as numbers; without it they would
# print and compute as meaningless doubles.
require_bit64 <- function(installed = requireNamespace("bit64", quietly = TRUE)) {
  if (!installed) {
    stop("col_types \"integer64\" needs the bit64 package: install it with ",
         "install.packages(\"bit64\")", call. = FALSE)
  }
}

# The options list of C_read_csv_options, with the arguments checked as
# C_read_csv checks them and col_types names taken as C_read_csv takes
# them: a name the reader does not know means "character".
reader_options <- function(header, delim, na, col_types, guess_dates, sniff) {
  if (!is.logical(header) || length(header) != 1L) {
    stop("'header' must be TRUE, FALSE or NA", call. = FALSE)
  }
  if (!is.character(delim) || length(delim) != 1L || is.na(delim)) {
    stop("'delimiter' must be a single character", call. = FALSE)
  }
  if (!is.null(na) && !is.character(na)) {
    stop("'na' must be a character vector or NULL", call. = FALSE)
  }
  if (!is.null(col_types) && !is.character(col_types)) {
    stop("'col_types' must be a character vector or NULL", call. = FALSE)
  }
  if (anyNA(na)) stop("'na' may not contain NA", call. = FALSE)
  if (!is.null(col_types)) {
    known <- c("logical", "integer", "double", "character", new_col_types)
    # By position, as C_read_csv takes them, whatever their names.
    col_types <- unname(ifelse(!is.na(col_types) & col_types %in% known, col_types, "character"))
  }
  list(header = header, delim = delim, na = na, col_types = col_types,
       skip = 0, n_max = Inf, comment = "", trim_ws = FALSE,
       encoding = "UTF-8", sniff = sniff, guess_dates = guess_dates)
}

# In a UTF-8 session a string of unknown encoding already holds UTF-8 bytes.
# Translating it to UTF-8 would turn any invalid byte into an escape such as
# "<ff>", silently changing the data; marked as UTF-8 it reaches the reader as
# it is, and the reader reports invalid UTF-8 with its row and column, as it
# does for a file holding the same bytes.
as_session_utf8 <- function(x) {
  if (is.character(x) && isTRUE(l10n_info()[["UTF-8"]])) {
    unknown <- !is.na(x) & Encoding(x) == "unknown"
    if (any(unknown)) Encoding(x)[unknown] <- "UTF-8"
  }
  x
}
