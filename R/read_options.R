# The arguments of read_csv() and sniff_csv(), checked here so that every
# message names the argument the user wrote, and gathered into the option
# list that the native reader takes.

column_type_names <- c("logical", "integer", "double", "character", "date", "datetime",
                       "time", "integer64", "guess", "skip")
column_type_aliases <- c(numeric = "double")
column_type_letters <- c(l = "logical", i = "integer", d = "double", c = "character",
                         D = "date", T = "datetime", t = "time", "?" = "guess", "_" = "skip",
                         "-" = "skip")

unknown_type_message <- function(entry) {
  sprintf(paste0("Unknown column type \"%s\" in col_types; use one of %s, ",
                 "or the letters l i d c D T t ? _"),
          entry, paste0("\"", column_type_names, "\"", collapse = ", "))
}

# One entry of col_types as a full type name: a name, an alias or a letter.
canonical_type <- function(entry) {
  if (is.na(entry)) stop(unknown_type_message("NA"), call. = FALSE)
  if (entry %in% column_type_names) return(entry)
  if (entry %in% names(column_type_aliases)) return(unname(column_type_aliases[entry]))
  if (entry %in% names(column_type_letters)) return(unname(column_type_letters[entry]))
  stop(unknown_type_message(entry), call. = FALSE)
}

# A single string of several letters, each a type letter: one per column.
is_compact_types <- function(x) {
  length(x) == 1 && !is.na(x) && nchar(x) > 1 &&
    all(strsplit(x, "")[[1]] %in% names(column_type_letters))
}

check_col_types <- function(col_types) {
  if (is.null(col_types)) return(NULL)
  if (is.list(col_types)) {
    if (is.null(names(col_types)))
      stop("'col_types' given as a list must name every column it types", call. = FALSE)
    ok <- vapply(col_types, function(x) is.character(x) && length(x) == 1, TRUE)
    if (!all(ok)) stop("each element of a 'col_types' list must be a single type name", call. = FALSE)
    col_types <- unlist(col_types, use.names = TRUE)
  }
  if (!is.character(col_types))
    stop("'col_types' must be NULL, a character vector of column types or a named list",
         call. = FALSE)
  type_names <- names(col_types)
  if (!is.null(type_names) && any(is.na(type_names) | type_names == "")) {
    if (all(is.na(type_names) | type_names == "")) {
      type_names <- NULL
    } else {
      stop("'col_types' mixes named and unnamed entries; name every entry or none",
           call. = FALSE)
    }
  }
  if (is.null(type_names) && is_compact_types(col_types))
    col_types <- strsplit(col_types, "")[[1]]
  types <- vapply(col_types, canonical_type, "", USE.NAMES = FALSE)
  if (!is.null(type_names)) {
    if (anyDuplicated(type_names))
      stop(sprintf("'col_types' names column \"%s\" more than once",
                   type_names[anyDuplicated(type_names)]), call. = FALSE)
    names(types) <- enc2utf8(type_names)
  }
  types
}

check_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1 || is.na(x))
    stop(sprintf("'%s' must be TRUE or FALSE", name), call. = FALSE)
  x
}

check_count <- function(x, name, infinite_ok = FALSE) {
  what <- if (infinite_ok) "a whole number, 0 or more, or Inf" else "a whole number, 0 or more"
  if (!is.numeric(x) || length(x) != 1 || is.na(x) || x < 0 ||
      (is.infinite(x) && !infinite_ok) || (is.finite(x) && x != floor(x)))
    stop(sprintf("'%s' must be %s", name, what), call. = FALSE)
  as.double(x)
}

# One ASCII character that may separate or start fields.
check_ascii_character <- function(x, name) {
  if (!is.character(x) || length(x) != 1 || is.na(x))
    stop(sprintf("'%s' must be a single character", name), call. = FALSE)
  bytes <- charToRaw(x)
  if (length(bytes) != 1 || bytes >= as.raw(0x80))
    stop(sprintf("'%s' must be one ASCII character", name), call. = FALSE)
  if (x %in% c("\n", "\r", "\f", "\""))
    stop(sprintf("'%s' may not be a newline, carriage return, form feed or quote", name),
         call. = FALSE)
  x
}

check_delim <- function(delim) {
  if (is.null(delim)) return(NULL)
  check_ascii_character(delim, "delim")
}

check_comment <- function(comment, delim) {
  if (identical(comment, "")) return("")
  if (!is.character(comment) || length(comment) != 1 || is.na(comment))
    stop("'comment' must be \"\" or a single character", call. = FALSE)
  check_ascii_character(comment, "comment")
  if (!is.null(delim) && identical(comment, delim))
    stop("'comment' may not be the delimiter", call. = FALSE)
  comment
}

# The byte that quotes fields, or "" for none. A letter or a digit would
# quote ordinary values, and the delimiter and line ends cut fields and rows.
check_quote <- function(quote, delim, comment) {
  if (!is.character(quote) || length(quote) != 1 || is.na(quote))
    stop("'quote' must be \"\" or a single character", call. = FALSE)
  if (identical(quote, "")) return("")
  chars <- nchar(quote, type = "chars", allowNA = TRUE)
  if (is.na(chars) || chars != 1)
    stop(sprintf("'quote' must be one character or \"\", not \"%s\"", quote), call. = FALSE)
  if (charToRaw(quote)[1] >= as.raw(0x80))
    stop("'quote' must be an ASCII character", call. = FALSE)
  if (grepl("^[[:alnum:]]$", quote))
    stop(sprintf("'quote' may not be a letter or a digit, as \"%s\" is", quote), call. = FALSE)
  if (quote %in% c("\n", "\r"))
    stop("'quote' may not be a newline or a carriage return", call. = FALSE)
  if (!is.null(delim) && identical(quote, delim))
    stop("'quote' may not be the delimiter", call. = FALSE)
  if (identical(quote, comment))
    stop("'quote' may not be the comment character", call. = FALSE)
  # Without a given delimiter, a comma is the one chosen when no candidate fits.
  if (is.null(delim) && identical(quote, ","))
    stop("'quote' may not be \",\" when 'delim' is NULL; give the delimiter", call. = FALSE)
  quote
}

check_escape_backslash <- function(escape_backslash, quote, delim) {
  check_flag(escape_backslash, "escape_backslash")
  if (escape_backslash && (identical(quote, "\\") || identical(delim, "\\")))
    stop("'escape_backslash' may not be TRUE when the quote or the delimiter is a backslash",
         call. = FALSE)
  escape_backslash
}

check_encoding <- function(encoding) {
  if (!is.character(encoding) || length(encoding) != 1 || is.na(encoding) || encoding == "")
    stop("'encoding' must be the name of an encoding, such as \"UTF-8\" or \"latin1\"",
         call. = FALSE)
  known <- tryCatch({
    iconv("", from = encoding, to = "UTF-8")
    TRUE
  }, error = function(e) FALSE)
  if (!known)
    stop(sprintf("'encoding' is \"%s\", which iconv does not know; see iconvlist()", encoding),
         call. = FALSE)
  encoding
}

check_header <- function(header) {
  if (!is.logical(header) || length(header) != 1)
    stop("'header' must be TRUE, FALSE or NA", call. = FALSE)
  header
}

check_na_type <- function(na) {
  if (!is.null(na) && !is.character(na))
    stop("'na' must be a character vector or NULL", call. = FALSE)
  na
}

check_na_values <- function(na) {
  if (anyNA(na)) stop("'na' may not contain NA", call. = FALSE)
  na
}

# Lines given one per element make one text, joined by line ends, as
# fread(text =) joins them.
join_text_lines <- function(text) {
  if (length(text) > 1) paste(text, collapse = "\n") else text
}

# col_names = TRUE or FALSE, as readr users write it, says whether there is a
# header; it may not contradict a header given too.
header_from_col_names <- function(header, col_names) {
  if (!is.logical(col_names) || length(col_names) != 1 || is.na(col_names)) return(header)
  if (!is.na(header) && header != col_names)
    stop(sprintf("'col_names' is %s but 'header' is %s; give one of them", col_names, header),
         call. = FALSE)
  col_names
}

check_col_names <- function(col_names) {
  if (is.null(col_names)) return(NULL)
  if (!is.character(col_names) || anyNA(col_names))
    stop("'col_names' must be NULL, TRUE, FALSE or a character vector of column names",
         call. = FALSE)
  col_names
}

check_col_select <- function(col_select) {
  if (is.null(col_select)) return(NULL)
  if (is.character(col_select) && !anyNA(col_select) && length(col_select) > 0)
    return(enc2utf8(col_select))
  # positions: all positive (the columns kept, in order) or all negative
  # (the columns left out)
  if (is.numeric(col_select) && length(col_select) > 0 && !anyNA(col_select) &&
      all(col_select == floor(col_select) & abs(col_select) >= 1 &
          abs(col_select) <= .Machine$integer.max) &&
      (all(col_select > 0) || all(col_select < 0)))
    return(as.integer(col_select))
  stop(paste("'col_select' must be NULL, column names, or column positions, all positive",
             "(the columns to read) or all negative (the columns to leave out)"), call. = FALSE)
}

# The input: files that exist and are not directories, or a text. `inputs`
# is what resolve_inputs() made of `file`.
check_input <- function(inputs, text) {
  if (is.null(inputs) == is.null(text)) stop("Supply exactly one of 'file' and 'text'", call. = FALSE)
  if (!is.null(text)) {
    if (!is.character(text) || length(text) == 0 || anyNA(text))
      stop("'text' must be a string, or a character vector of lines, without NA", call. = FALSE)
    return(invisible())
  }
  for (file in inputs$files[is.na(inputs$open)]) {
    if (dir.exists(file)) stop(sprintf("'file' is a directory, not a file: %s", file), call. = FALSE)
    if (!file.exists(file)) stop(sprintf("'file' does not exist: %s", file), call. = FALSE)
  }
  invisible()
}

check_id <- function(id) {
  if (is.null(id)) return(NULL)
  if (!is.character(id) || length(id) != 1 || is.na(id) || id == "")
    stop("'id' must be NULL or the name of the column of inputs, a single string", call. = FALSE)
  enc2utf8(id)
}

# bit64 makes integer64 vectors behave as numbers; without it they would
# print and compute as meaningless doubles.
require_bit64 <- function(installed = requireNamespace("bit64", quietly = TRUE)) {
  if (!installed) {
    stop("col_types \"integer64\" needs the bit64 package: install it with ",
         "install.packages(\"bit64\")", call. = FALSE)
  }
}

# A decimal or grouping mark: one ASCII character that cannot be part of a
# number's digits, sign or exponent; a space may group digits.
check_mark <- function(x, name, empty_ok) {
  if (!is.character(x) || length(x) != 1 || is.na(x))
    stop(sprintf("'%s' must be a single character", name), call. = FALSE)
  if (empty_ok && x == "") return(x)
  bytes <- charToRaw(x)
  if (length(bytes) != 1 || bytes >= as.raw(0x80) || grepl("[[:alnum:]+-]", x) ||
      (grepl("[[:space:]]", x) && !(empty_ok && x == " ")))
    stop(sprintf(paste0("'%s' must be one ASCII character other than a letter, a digit, ",
                        "a sign or a line break"), name), call. = FALSE)
  x
}

check_marks <- function(decimal_mark, grouping_mark, delim, quote = "\"") {
  marks <- c(decimal_mark = check_mark(decimal_mark, "decimal_mark", FALSE),
             grouping_mark = check_mark(grouping_mark, "grouping_mark", TRUE))
  if (marks[[1]] == marks[[2]])
    stop("'decimal_mark' and 'grouping_mark' must differ", call. = FALSE)
  for (name in names(marks)) {
    if (!is.null(delim) && marks[[name]] == delim)
      stop(sprintf("'%s' may not be the delimiter", name), call. = FALSE)
    if (nzchar(quote) && marks[[name]] == quote)
      stop(sprintf("'%s' may not be the quote", name), call. = FALSE)
  }
  as.list(marks)
}

# NULL for the ISO form, or a strptime-style format; its directives are
# checked where it is compiled, by the reader.
check_format <- function(x, name) {
  if (is.null(x)) return(NULL)
  if (!is.character(x) || length(x) != 1 || is.na(x) || x == "")
    stop(sprintf("'%s' must be NULL or a single format string, such as \"%%d.%%m.%%Y\"", name),
         call. = FALSE)
  enc2utf8(x)
}

# A zone of the time zone database R uses, checked before anything is read.
check_tz <- function(tz) {
  if (!is.character(tz) || length(tz) != 1 || is.na(tz) || tz == "")
    stop("'tz' must be the name of a time zone, such as \"UTC\" or \"Europe/Oslo\"",
         call. = FALSE)
  if (!tz %in% c("UTC", "GMT") && !tz %in% OlsonNames())
    stop(sprintf("'tz' is \"%s\", which is not a known time zone; see OlsonNames()", tz),
         call. = FALSE)
  tz
}

# The checks run in the order of the routines' own: the types of na and
# col_types before the delimiter, an NA inside na last.
read_options <- function(header = NA, delim = ",", na = c("", "NA"), col_types = NULL,
                         col_names = NULL, col_select = NULL, skip = 0, n_max = Inf,
                         comment = "", trim_ws = FALSE, encoding = "UTF-8",
                         guess_dates = FALSE, guess_integer64 = FALSE, decimal_mark = ".",
                         grouping_mark = "", date_format = NULL, datetime_format = NULL,
                         tz = "UTC", quote = "\"", escape_backslash = FALSE,
                         quoted_na = TRUE, fill = FALSE, skip_empty_rows = TRUE,
                         sniff = FALSE) {
  header <- check_header(header)
  na <- check_na_type(na)
  col_types <- check_col_types(col_types)
  if ("integer64" %in% col_types) require_bit64()
  delim <- check_delim(delim)
  na <- check_na_values(na)
  quote <- check_quote(quote, delim, comment)
  marks <- check_marks(decimal_mark, grouping_mark, delim, quote)
  list(header = header, delim = delim, na = as_session_utf8(na), col_types = col_types,
       col_names = check_col_names(col_names), col_select = check_col_select(col_select),
       skip = check_count(skip, "skip"), n_max = check_count(n_max, "n_max", infinite_ok = TRUE),
       comment = check_comment(comment, delim), trim_ws = check_flag(trim_ws, "trim_ws"),
       encoding = check_encoding(encoding), guess_dates = check_flag(guess_dates, "guess_dates"),
       guess_integer64 = check_flag(guess_integer64, "guess_integer64") &&
         requireNamespace("bit64", quietly = TRUE),
       decimal_mark = marks$decimal_mark, grouping_mark = marks$grouping_mark,
       date_format = check_format(date_format, "date_format"),
       datetime_format = check_format(datetime_format, "datetime_format"), tz = check_tz(tz),
       quote = quote,
       escape_backslash = check_escape_backslash(escape_backslash, quote, delim),
       quoted_na = check_flag(quoted_na, "quoted_na"), fill = check_flag(fill, "fill"),
       skip_empty_rows = check_flag(skip_empty_rows, "skip_empty_rows"), sniff = sniff)
}

# The instants R gives for wall-clock times in a time zone, exactly as
# as.POSIXct(text, tz = tz, format = ) places them (DST gaps and overlaps
# included): each distinct time is written out and read back by R itself.
# `local` holds the times as seconds since 1970-01-01 counted as if in UTC.
# The reader calls this for date-times written without an offset.
resolve_wall_clock <- function(local, tz) {
  distinct <- unique(local)
  text <- format(.POSIXct(distinct, tz = "UTC"), "%Y-%m-%d %H:%M:%S")
  instants <- as.numeric(as.POSIXct(text, tz = tz, format = "%Y-%m-%d %H:%M:%S"))
  instants[match(local, distinct)]
}
