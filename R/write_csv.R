#' Write a data frame to a CSV file, exactly
#'
#' Writes `x` as delimited text that [read_csv()] reads back to the same
#' values, bit for bit: every double as the shortest text that reads back
#' to it, every date-time with the fewest fraction digits that read back to
#' the same instant. Rows are formatted into bounded buffers and written as
#' they fill, so memory stays bounded whatever the size of `x`.
#'
#' Each column is written by its type:
#' * double: the shortest decimal text that reads back to the same double
#'   (`0.1` as `0.1`, `1e-300` as `1e-300`), and `Inf`, `-Inf`, `NaN`;
#' * integer; logical as `TRUE` and `FALSE`;
#' * character, in UTF-8 whatever its declared encoding, quoted with double
#'   quotes when it holds the delimiter, a quote, a carriage return or a
#'   line feed, starts or ends with a space or a tab, is empty, or equals
#'   `na`; quotes inside are doubled;
#' * factor: its labels, as character;
#' * `Date`: `YYYY-MM-DD`;
#' * `POSIXct` (and `POSIXlt`): ISO 8601 in UTC, `YYYY-MM-DDThh:mm:ssZ`,
#'   with the fewest fraction digits that read back (through `read_csv()`'s
#'   `"datetime"` type) to the identical double, whatever the column's time
#'   zone;
#' * `bit64::integer64`: exactly.
#'
#' `NA` of every type is written as `na`, unquoted. Any other column (a
#' list, complex or raw vector, a matrix or data frame column) is an error
#' that names it.
#'
#' @section Reading it back:
#' Reading with the column types of `x` and `quoted_na = FALSE` (so that a
#' quoted `"NA"` or `""` stays text) gives back `x`:
#' `read_csv(path, col_types = types, quoted_na = FALSE)` is identical to
#' `x` as a base data frame without row names, and so is a read with
#' inferred types wherever inference gives the column's type (a double
#' column of whole numbers is inferred as integer, for instance).
#' What does not come back as it was:
#' * a factor comes back as character;
#' * a date-time column comes back in time zone `"UTC"`;
#' * a date outside the years 0000 to 9999 is written as R formats it
#'   (`"10000-01-01"`, `"-1-12-31"`), which `read_csv()` refuses, and so is
#'   a date or date-time that is `Inf`, `-Inf` or `NaN`; a fractional day is
#'   written as the day it falls in;
#' * a date-time less than a minute before 1970-01-01 with a fraction finer
#'   than the reader's seconds field can hold (about 2^-47 s) comes back as
#'   the nearest instant that text can give;
#' * a data frame of one column, with `na = ""`, whose `NA` rows are blank
#'   lines, which the reader skips.
#'
#' @param x A data frame (a tibble or data.table is one).
#' @param file A path, or an R connection. A path ending in `.gz`, `.bz2`,
#'   `.xz` or `.zst` is compressed in that format (zstd only where tolvar
#'   was built with libzstd). A connection is written in binary; one that is
#'   not open is opened for the write and closed after it, one that is open
#'   is left open.
#' @param delim The field delimiter: one ASCII character other than a
#'   double quote, a carriage return or a line feed.
#' @param na The text of missing values: one string without the delimiter,
#'   a double quote, a carriage return or a line feed.
#' @param quote `"needed"` to quote only the texts that need it (see
#'   above), or `"all"` to quote every value but `NA`.
#' @param eol The row end: `"\n"`, `"\r\n"` or `"\r"`.
#' @param col_names `TRUE` to write the column names as the first row.
#'   A name that would read as a number, a logical or a date is quoted, so
#'   that `read_csv()` takes the row for a header.
#' @param append `FALSE` to replace the file, `TRUE` to add the rows to
#'   its end, without the column names unless the file is empty or absent.
#'   A compressed file gets a new compressed stream after its others, which
#'   `read_csv()` reads as one.
#' @param progress Whether to show a progress bar (through cli) on a write
#'   that lasts longer than about two seconds. See [show_progress()].
#' @param threads The number of threads that format rows, one whole number,
#'   1 or more; see [tolvar_threads()] for the default. R's own thread
#'   alone reads the data frame (and translates strings that are not in
#'   UTF-8) and writes the output, in order; the output is the same with
#'   any number of threads.
#'
#' @section Nothing lost:
#' A write to a path goes to a temporary file in the same folder, which
#' replaces the target only when the whole output, compression included,
#' has been written and closed: an error, a full disk or an interrupt
#' leaves an existing file as it was and no temporary file behind. With
#' `append = TRUE` the rows go straight to the file, and so they do to a
#' device or a named pipe (`"/dev/stdout"`, a FIFO). A path that is a
#' symbolic link has its target replaced, and the link kept.
#'
#' @section Errors:
#' Each names the argument, the column or the path, and nothing is written
#' in its place:
#' * `"'x' must be a data frame"`;
#' * `'Column 2 ("z") of x has type complex, which write_csv() cannot
#'   write'`, and the same for lists, raw vectors, matrix and data frame
#'   columns;
#' * `"'delim' must be one ASCII character other than a quote, a carriage
#'   return or a line feed"`, `"'na' must be a single string"`, `"'na' may
#'   not contain the delimiter, a quote, a carriage return or a line
#'   feed"`, and messages about `quote`, `eol`, `col_names`, `append`,
#'   `progress` and `file`;
#' * `"Cannot write CSV file: <path>: <reason>"` for a folder that does not
#'   exist or cannot be written, a full disk or a failed compression, with
#'   the system's reason; `"Cannot write CSV to connection ..."`.
#'
#' @return `x`, invisibly, so that `write_csv()` can end a pipe.
#' @seealso [read_csv()]
#' @export
#' @examples
#' x <- data.frame(
#'   id = c(1L, NA), value = c(0.1, 1 / 3), label = c("a, b", "NA"),
#'   day = as.Date(c("2024-01-31", NA)),
#'   at = as.POSIXct(c("2024-01-31 09:30:00.25", NA), tz = "UTC")
#' )
#' path <- tempfile(fileext = ".csv")
#' write_csv(x, path)
#' cat(readLines(path), sep = "\n")
#'
#' # The round trip: the same types, quoted "NA" kept as text
#' y <- read_csv(path, col_types = c("integer", "double", "character", "date", "datetime"),
#'               quoted_na = FALSE)
#' identical(y, x)
#'
#' # Compressed by the file's name, and appended to
#' gz <- tempfile(fileext = ".csv.gz")
#' write_csv(x, gz)
#' write_csv(x, gz, append = TRUE)
#' nrow(read_csv(gz))
#' unlink(c(path, gz))
write_csv <- function(x, file, delim = ",", na = "NA", quote = c("needed", "all"), eol = "\n",
                      col_names = TRUE, append = FALSE, progress = show_progress(),
                      threads = tolvar_threads()) {
  if (!is.data.frame(x)) stop("'x' must be a data frame", call. = FALSE)
  options <- write_options(delim = delim, na = na, quote = quote, eol = eol,
                           col_names = col_names, append = append, progress = progress,
                           threads = threads)
  columns <- write_columns(x)
  options$col_names <- options$col_names && length(columns$values) > 0
  if (inherits(file, "connection")) {
    write_connection(columns, file, options)
  } else {
    path <- check_output_path(file)
    .Call(C_write_csv, columns$values, columns$kinds, columns$names, path, NULL, options)
  }
  invisible(x)
}

write_options <- function(delim, na, quote, eol, col_names, append, progress, threads) {
  if (!is.character(delim) || length(delim) != 1 || is.na(delim) ||
      length(charToRaw(delim)) != 1 || charToRaw(delim) >= as.raw(0x80) ||
      delim %in% c("\"", "\r", "\n"))
    stop("'delim' must be one ASCII character other than a quote, a carriage return or a line feed",
         call. = FALSE)
  if (!is.character(na) || length(na) != 1 || is.na(na))
    stop("'na' must be a single string", call. = FALSE)
  if (grepl(delim, na, fixed = TRUE) || grepl("[\"\r\n]", na))
    stop("'na' may not contain the delimiter, a quote, a carriage return or a line feed",
         call. = FALSE)
  if (identical(quote, c("needed", "all"))) quote <- "needed"
  if (!is.character(quote) || length(quote) != 1 || !(quote %in% c("needed", "all")))
    stop("'quote' must be \"needed\" or \"all\"", call. = FALSE)
  if (!is.character(eol) || length(eol) != 1 || !(eol %in% c("\n", "\r\n", "\r")))
    stop("'eol' must be \"\\n\", \"\\r\\n\" or \"\\r\"", call. = FALSE)
  list(delim = delim, na = enc2utf8(na), quote = quote, eol = eol,
       col_names = check_flag(col_names, "col_names"), append = check_flag(append, "append"),
       progress = check_flag(progress, "progress"), threads = check_threads(threads))
}

# The columns of `x` as the native writer takes them: each one's values,
# and its kind, which says how they are written.
write_columns <- function(x) {
  names <- names(x)
  if (is.null(names)) names <- rep("", length(x))
  values <- vector("list", length(x))
  kinds <- character(length(x))
  for (j in seq_along(x)) {
    column <- x[[j]]
    if (inherits(column, "POSIXlt")) column <- as.POSIXct(column)
    kind <- write_kind(column)
    if (is.null(kind)) {
      what <- if (is.data.frame(column)) "data frame" else if (!is.null(dim(column)))
        "matrix" else typeof(column)
      stop(sprintf("Column %d (\"%s\") of x has type %s, which write_csv() cannot write",
                   j, names[j], what), call. = FALSE)
    }
    if (kind %in% c("date", "datetime") && !is.double(column)) column <- as.double(unclass(column))
    values[[j]] <- column
    kinds[j] <- kind
  }
  list(values = values, kinds = kinds, names = enc2utf8(as.character(names)))
}

write_kind <- function(column) {
  if (!is.null(dim(column)) || is.data.frame(column)) return(NULL)
  if (is.factor(column)) return("factor")
  if (inherits(column, "integer64") && is.double(column)) return("integer64")
  if (inherits(column, "Date") && typeof(column) %in% c("double", "integer")) return("date")
  if (inherits(column, "POSIXct") && typeof(column) %in% c("double", "integer")) return("datetime")
  switch(typeof(column), logical = "logical", integer = "integer", double = "double",
         character = "string", NULL)
}

check_output_path <- function(file) {
  if (!is.character(file) || length(file) != 1 || is.na(file) || !nzchar(file))
    stop("'file' must be a single file path or a connection", call. = FALSE)
  path <- path.expand(file)
  if (dir.exists(path)) stop(sprintf("'file' is a directory, not a file: %s", path), call. = FALSE)
  path
}

# Writes through the connection, in binary: with writeBin when it is open
# for binary writing, or its bytes as they are through writeChar when it
# was opened in text mode. One that was not open is opened for the write
# and closed after it.
write_connection <- function(columns, con, options) {
  name <- connection_name(con)
  fail <- function(e) {
    stop(sprintf("Cannot write CSV to %s: %s", name, conditionMessage(e)), call. = FALSE)
  }
  if (!isOpen(con)) {
    on.exit(close(con), add = TRUE)
    tryCatch(open(con, if (isTRUE(options$append)) "ab" else "wb"), error = fail)
  }
  if (!isOpen(con, "w")) fail(simpleError("it is not open for writing"))
  binary <- !identical(summary(con)$text, "text")
  write_chunk <- function(chunk) {
    tryCatch(
      if (binary) writeBin(chunk, con) else writeChar(rawToChar(chunk), con, eos = NULL, useBytes = TRUE),
      error = fail
    )
  }
  .Call(C_write_csv, columns$values, columns$kinds, columns$names, NULL, write_chunk, options)
}
