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
#'   of `"logical"`, `"integer"`, `"double"` or `"character"`, either one
#'   per column or a single type for every column. Any other name means
#'   `"character"`.
#' @param text CSV text as a single string, instead of `file`.
#'
#' @return A `data.frame` with logical, integer, double and character
#'   columns and automatic row names. An input without any non-blank row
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
read_csv <- function(file = NULL, header = NA, delim = ",", na = c("", "NA"),
                     col_types = NULL, text = NULL, progress = show_progress()) {
  with_input(file, function(path) {
    .Call(C_read_or_sniff, path, as_session_utf8(text), header, delim, as_session_utf8(na),
          col_types, FALSE, progress)
  })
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
#'     `"double"` or `"character"` for each column.}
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
sniff_csv <- function(file = NULL, delim = ",", na = c("", "NA"), text = NULL,
                      progress = show_progress()) {
  with_input(file, function(path) {
    .Call(C_read_or_sniff, path, as_session_utf8(text), NA, delim, as_session_utf8(na), NULL,
          TRUE, progress)
  })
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
