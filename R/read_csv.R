#' Read a CSV file or CSV text into a data frame
#'
#' Reads delimited text strictly: every row must have as many fields as the
#' first non-blank row, every value must fit its column's type, and every
#' field kept as text must be valid UTF-8 without NUL bytes. The input is
#' read twice: once to check it and settle the column types, once to fill
#' the columns. Blank lines are skipped wherever they occur (with
#' `skip_empty_rows = FALSE` they are rows of `NA`), and a row with fewer
#' fields than the first is an error (with `fill = TRUE` its missing
#' fields are `NA`). A UTF-8
#' byte-order mark at the start is ignored. Fields may be quoted with double
#' quotes (or the character `quote` names), and a doubled quote inside a
#' quoted field stands for one quote; quoted fields may hold delimiters and
#' line breaks. With `escape_backslash = TRUE` backslash escapes such as
#' `\"` and `\n` are read inside quoted fields too.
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
#' @section Dates, date-times, times and 64-bit integers:
#' Four more types can be asked for in `col_types`, and the first three can
#' be inferred with `guess_dates = TRUE`:
#' * `"date"`: ISO 8601 dates `YYYY-MM-DD`, years 0000 to 9999. The column
#'   is of class `Date`, and every value is identical to what [as.Date()]
#'   gives for the same text.
#' * `"datetime"`: a date, then `T` or one space, then `hh:mm`, optionally
#'   `:ss` with a fraction of any length, optionally followed by `Z` or an
#'   offset `+hh:mm`, `+hhmm` or `+hh` (or `-`); a date alone means
#'   midnight. The column is `POSIXct` with time zone `tz` (`"UTC"` by
#'   default). In UTC, without an
#'   offset every value is identical, bit for bit, to
#'   `as.POSIXct(text, tz = "UTC", format = "%Y-%m-%dT%H:%M:%OS")` (with a
#'   space for the `T` where the text has one), fractional seconds
#'   included; an offset gives the same instant in UTC, moved by exactly
#'   its hours and minutes (R's `%z` reads minutes that are not a multiple
#'   of 3 up to 36 seconds off; every offset in use is such a multiple, and
#'   there both agree). As in R, second 60
#'   is the first second of the next minute and `24:00` the start of the
#'   next day; second 61, `24:30` or an offset beyond 14 hours is an error.
#' * `"time"` (letter `t`): a time of day `hh:mm`, `hh:mm:ss` or
#'   `hh:mm:ss.fff`, hours `00` to `23`, or on the 12-hour clock, hours `01`
#'   to `12` followed by `AM` or `PM` (any case, after one space or none).
#'   The column holds seconds since midnight with class
#'   `c("hms", "difftime")` and units `"secs"`, as the hms package makes
#'   them (it need not be installed).
#' * `"integer64"`: whole numbers from -9223372036854775807 to
#'   9223372036854775807, read exactly into a `bit64::integer64` column,
#'   even beyond 2^53 where doubles lose digits. This needs the bit64
#'   package.
#'
#' Inference never picks `"integer64"` unless asked: a column of whole
#' numbers too large for an integer is double. A double holds every whole
#' number up to 2^53 exactly but not all beyond, where distinct numbers
#' (IDs, say) can become one value; when any whole number of a double column
#' is not held exactly, `read_csv()` gives one warning per read, naming each
#' such column, how many of its values lost digits, and the `col_types` that
#' reads them exactly:
#' `column "tweet_id": 2 whole numbers are beyond the exact range of doubles;
#' use col_types = c(tweet_id = "integer64")`. With `guess_integer64 = TRUE`
#' such a column is inferred as `"integer64"` instead.
#'
#' A text that is not a value of its column's type is an error, for example
#' `'Cannot parse row 5, column 2 ("day") as date: "2023-02-29"'`; so are
#' out-of-range years, offsets and integers.
#'
#' @section Formats, time zones and number marks:
#' `date_format` and `datetime_format` read dates and date-times written
#' otherwise, with the strptime directives `%Y` (up to four digits), `%y`
#' (`69`-`99` in the 1900s, else the 2000s), `%m`, `%d`, `%e`, `%b`, `%B`
#' (English month names, full or abbreviated, any case), `%j`, `%H`, `%I`,
#' `%M`, `%S`, `%OS` (seconds with a fraction), `%p` (`AM`/`PM`, any case),
#' `%z` (`+hhmm` or `-hhmm`), `%F`, `%T`, `%R`, `%D`, `%%`, and literal text;
#' white space in a format takes any white space, or none. Every value is
#' identical to what `as.Date(text, format = date_format)` or
#' `as.POSIXct(text, format = datetime_format, tz = tz)` gives (an offset
#' moves the instant by exactly its hours and minutes), and a text for
#' which they give `NA` is the usual parse error. Unlike R, which ignores
#' whatever follows the format in a text, the whole cell must match it. A
#' format must give the year and either the month and day or the day of
#' the year: R takes missing parts from the current date. Month names and
#' AM/PM are English, as R reads them with `LC_TIME = "C"`.
#'
#' `tz` is the time zone of date-times written without an offset. In any
#' zone but UTC the values are the ones `as.POSIXct(text, tz = tz, format =)`
#' gives, clock changes included: each distinct wall-clock time is placed
#' by R's own conversion, so a time in a gap or an overlap gets the instant
#' R gives it, and a time R has no instant for is a parse error.
#'
#' `decimal_mark` and `grouping_mark` read numbers written as
#' `1.234.567,89`: grouping marks stand between groups of three integer
#' digits (the first group one to three digits), and a number read with
#' marks is, bit for bit, the double (or integer) its plain text
#' `1234567.89` gives. A `.` that is neither mark, or a grouping mark
#' anywhere else, makes a text no number. Inference, `col_types`, header
#' detection and [sniff_csv()] follow the marks.
#'
#' @param file The input: a path (expanded with [path.expand()]), a URL,
#'   or an R connection; see "Inputs" below. Or several inputs read as one
#'   table: a character vector of paths and URLs, or a list mixing them with
#'   connections; see "Several inputs" below. Give exactly one of `file` and
#'   `text`.
#' @param header `TRUE` if the first non-blank row holds the column names,
#'   `FALSE` if it is data, or `NA` (the default) to decide from the row
#'   itself: it is a header unless one of its unquoted fields is a logical
#'   or a number. Without a header the columns are named `V1`, `V2`, ...
#' @param delim The field delimiter: one ASCII character other than a line
#'   feed, a carriage return, a form feed or the double quote. Tab, space,
#'   `";"` and `"|"` are all allowed. `NULL` chooses among `","`, tab, `";"`
#'   and `"|"` the one that splits the first records (up to 1,000 non-blank,
#'   non-comment ones) into the same number of fields, more than one, most
#'   often; `","` when none does. With a given delimiter, a result of one
#'   column whose first rows would split evenly on another candidate gives a
#'   warning that names it.
#' @param na Character vector of field values that stand for `NA`, compared
#'   exactly, byte for byte (no trimming, case-sensitive), or `NULL` for
#'   none. Quoted and unquoted fields are compared alike, unless
#'   `quoted_na = FALSE`. The default treats empty fields and `NA` as
#'   missing.
#' @param col_types `NULL` to infer every column's type, or the types of
#'   the columns in one of these forms:
#'   * a character vector of type names, one per column, or a single one for
#'     every column: `c("integer", "character")`, `"double"`;
#'   * a single string of one letter per column: `"icd"`;
#'   * a named character vector or a named list, typing columns by name (the
#'     names after `col_names`); columns not named are inferred:
#'     `c(id = "integer", when = "D")`.
#'
#'   The types are `"logical"` (`l`), `"integer"` (`i`), `"double"` or
#'   `"numeric"` (`d`), `"character"` (`c`), `"date"` (`D`), `"datetime"`
#'   (`T`), `"time"` (`t`), `"integer64"`, `"guess"` (`?`, infer this column) and `"skip"`
#'   (`_` or `-`, leave the column out: its cells are neither typed nor
#'   checked, but they still count for the row's width). Anything else is an
#'   error that names it.
#' @param text CSV text as a single string, or a character vector of lines
#'   (joined with line ends, as `fread(text =)` does), instead of `file`:
#'   `text = c("a,b", "1,2")`.
#' @param col_names `NULL` to take the names from the header (or `V1`, `V2`,
#'   ... without one), or a character vector of one name per column. `TRUE`
#'   and `FALSE` mean `header = TRUE` and `FALSE`, as in readr. With a
#'   header, the header row is read and its names replaced; without one,
#'   every row is data.
#' @param col_select `NULL` for every column, or the columns to read, by
#'   name (after `col_names`) or by position; the result has them in this
#'   order. Negative positions leave those columns out instead:
#'   `col_select = -c(2, 5)`. Columns left out are neither typed, checked nor converted, which
#'   makes reading a few columns of a wide file much faster, but they still
#'   count for the row's width.
#' @param skip The number of lines to drop before anything else is read,
#'   counted by their line ends (a quote in a dropped line opens nothing),
#'   not parsed: dropping them costs about as much as counting them.
#'   Row numbers in messages still count from the first line of the input.
#' @param n_max The most data rows to read; `Inf` for all. Types are
#'   inferred from the rows read, and nothing after them is checked.
#'   `n_max = 0` gives the columns without rows.
#' @param comment `""` for none, or one ASCII character: a line whose first
#'   byte it is, at the start of a record, is skipped like a blank line (it
#'   still counts for row numbers). Only whole-line comments are recognised.
#' @param trim_ws `TRUE` to remove spaces and tabs around every field
#'   (outside the quotes of a quoted field, and header names too) before
#'   `NA` matching, typing and storing; a line of only spaces and tabs then
#'   counts as blank. `FALSE` (the default) compares fields byte for byte.
#' @param encoding The input's encoding: `"UTF-8"` (the default, checked
#'   strictly) or any encoding the platform's `iconv` knows (`"latin1"`,
#'   `"windows-1252"`, `"UTF-16LE"`, `"Shift_JIS"`, ...; see
#'   [iconvlist()]); the input is converted to UTF-8 as it is read. A UTF-16
#'   or UTF-32 byte-order mark at the start is honoured whatever the
#'   encoding. Bytes that are not valid in the encoding are an error naming
#'   the row and, where it can be known, the column.
#' @param guess_dates `FALSE` (the default) to infer only logical,
#'   integer, double and character columns. `TRUE` also infers a column
#'   whose non-`NA` values are all dates as `"date"`, one whose values
#'   are all date-times (or, in the ISO forms, dates and date-times) as
#'   `"datetime"`, and one whose values are all times of day as `"time"`;
#'   every other column is inferred as with `FALSE`. Dates follow
#'   `date_format` and date-times `datetime_format`. With `TRUE` an unquoted
#'   date, date-time or time in the first row also makes it data rather
#'   than a header, as a number does.
#' @param guess_integer64 `FALSE` (the default) to infer a column of whole
#'   numbers beyond the integer range as double. `TRUE` infers
#'   `"integer64"` for a column whose non-`NA` values are all whole numbers
#'   from -9223372036854775807 to 9223372036854775807 and one of which is
#'   beyond 2^53 (where a double would lose digits), when the bit64 package
#'   is installed; without bit64 it has no effect.
#' @param id `NULL`, or the name of a first column that holds, for each
#'   row, the input it came from: the path or URL as given (a connection by
#'   its description, text input as `NA`). A character column.
#' @param decimal_mark The decimal mark of numbers: `"."` (the default) or
#'   another ASCII character that is no letter, digit, sign or white space,
#'   such as `","`.
#' @param grouping_mark The mark between groups of thousands: `""` (the
#'   default, none) or one ASCII character as for `decimal_mark`, or a
#'   space; such as `"."` with `decimal_mark = ","`. The two marks must
#'   differ, and neither may be the delimiter or the quote. With
#'   `delim = NULL` and the default marks, a `";"` delimiter that leaves
#'   columns as character whose values would all be numbers with a decimal
#'   comma gives one warning suggesting `decimal_mark = ","`.
#' @param date_format `NULL` (the default) for ISO dates `YYYY-MM-DD`, or a
#'   strptime-style format such as `"%d.%m.%Y"`; see "Formats, time zones
#'   and number marks". An unknown directive is an error naming it.
#' @param datetime_format `NULL` (the default) for the ISO date-times
#'   described above, or a format such as `"%d/%m/%Y %H:%M"`.
#' @param tz The time zone of date-times written without an offset, and the
#'   `tzone` of date-time columns: `"UTC"` (the default) or a name of
#'   [OlsonNames()], such as `"Europe/Oslo"`. An unknown zone is an error.
#' @param quote The character that quotes fields: `"\""` (the default),
#'   `"'"`, another ASCII character that is not a letter, a digit, the
#'   delimiter, a line feed or a carriage return, or `""` for none (every
#'   byte is then data). A quoted field may hold the delimiter and line
#'   breaks, and a doubled quote inside it stands for one quote character.
#' @param escape_backslash `FALSE` (the default) to take a backslash as an
#'   ordinary character. `TRUE` makes a backslash inside a quoted field an
#'   escape: `\"` (and `\'` with `quote = "'"`) is the quote, `\\` a
#'   backslash, `\n`, `\t` and `\r` a line feed, a tab and a carriage
#'   return; a backslash before any other character is an error naming the
#'   row and the column. Outside quotes a backslash is always data. Has no
#'   effect with `quote = ""`.
#' @param progress Whether to show a progress bar (through cli) on a read
#'   that lasts longer than about two seconds: the input's bytes through the
#'   first pass, its rows through the second. See [show_progress()] for the
#'   default.
#' @param quoted_na `TRUE` (the default) to compare quoted and unquoted
#'   fields alike with `na`; `FALSE` to read a quoted field as text even
#'   when it equals an `na` string, so that `"NA"` and `""` in quotes stay
#'   strings, as [write_csv()] writes them.
#' @param name_repair How the column names are repaired: `"unique"` (the
#'   default) names an empty name `V<k>` (k its position, as a file without
#'   a header is named) and makes repeated names unique with [make.unique()];
#'   `"minimal"` keeps the names as they are; `"universal"` applies
#'   [make.names()] with `unique = TRUE`. Names given by `col_names` are
#'   repaired the same way. Messages name columns as the input has them.
#' @param fill `FALSE` (the default) to refuse a row with fewer fields than
#'   the first non-blank row (the header, when there is one), as an error
#'   naming the row. `TRUE` reads such a row with `NA` in the fields it
#'   lacks, whatever the column's type (`NA`, not `""`, in a character
#'   column) and whatever `na` holds; the `NA`s count for nothing in type
#'   inference. The first non-blank row sets the width, so a short first
#'   row makes a narrower table, and a row with more fields than it stays
#'   an error, since its extra fields would be lost. With several inputs,
#'   each input's first row must still have the table's width.
#' @param skip_empty_rows `TRUE` (the default) to skip blank lines
#'   wherever they are. `FALSE` reads each blank line after the first
#'   non-blank row (the header, or the first data row) as a row of `NA`s,
#'   including blank lines at the end of the input: `"a\n1\n\n2\n"` and
#'   `"a\n1\n2\n\n"` have three rows, as readr and `fread()` read them
#'   (the line end that ends the last line makes no row). Blank lines
#'   before the first row are still skipped, as they would be before a
#'   header. A line of only spaces and tabs is blank with `trim_ws = TRUE`
#'   (else it is a row of one field); comment lines are skipped as before,
#'   and row numbers in messages count blank lines either way.
#' @param threads The number of threads to read with, one whole number, 1
#'   or more; see [tolvar_threads()] for the default and how to set it for a
#'   session. The result, and the error an input that fails gives, are the
#'   same with any number of threads: types are inferred from every row, and
#'   an error names the first problem in the input with its row, as with
#'   one thread. `threads = 1` reads on R's thread alone. With more, a file
#'   or `text` of more than a megabyte (a compressed file too, through the
#'   temporary copy it is decompressed into) is cut into chunks of bytes that
#'   `threads` worker threads read at once, in both passes: each chunk's rows
#'   are checked, typed and converted on a worker, and R's thread makes the
#'   strings, chunk by chunk in row order, while the workers go on. A chunk
#'   of the first pass starts at a guessed row start, checked against the
#'   end of the chunk before and read again from the true start when a
#'   quoted line break made the guess wrong, so quoted fields with line
#'   breaks read alike. By design, some reads use threads only for the
#'   second pass's conversions (workers convert the number, logical and
#'   date columns of batches of rows while R's thread parses): inputs read
#'   once through a temporary copy as they are read (pipes, connections,
#'   URLs), an `encoding` other than UTF-8 (the text is converted as it is
#'   read), `n_max` (the read stops at a row, not at a chunk's end), the
#'   chunks of [read_csv_chunked()], and, for the first pass, `guess_dates`
#'   with a `date_format` or `datetime_format` (a number may then also be
#'   a date, so a chunk's guess would depend on the rows before it). In
#'   those reads, `quoted_na = FALSE` keeps the second pass's conversions
#'   on R's thread. Double
#'   columns are read on R's thread alone when [strtod_mode()] is 2 (R's
#'   own converter, which only R's thread may call). A table whose columns
#'   are all numbers (or all `NA`), read with the plain marks, is parsed
#'   once, on any number of threads: the first pass keeps each value as it
#'   checks it, and the values are copied into the columns on every thread.
#'   On one thread, logical columns and text columns that are text at
#'   their first data row join it (without `guess_dates`,
#'   `guess_integer64` or a decimal-comma suggestion): the first pass keeps
#'   their cells and R's strings are made from them once the rows are known.
#'   Read on several threads, such text is made by the second pass, where
#'   R's thread makes the strings while the workers parse on.
#'
#' @section Inputs:
#' `file` may be:
#' * a path to a plain CSV file;
#' * a path to a compressed file: gzip (also of several members), bzip2,
#'   xz, zstd (when tolvar was built with libzstd), or a zip archive that
#'   holds exactly one file. The format is recognised from the file's first
#'   bytes, whatever its name. Corrupt or truncated compressed data is an
#'   error that names the file; no part of it is returned;
#' * a named pipe (FIFO) or a device such as `"/dev/stdin"`;
#' * a URL starting with `http://`, `https://`, `ftp://` or `file://`,
#'   downloaded with [utils::download.file()] to a temporary file that is
#'   removed afterwards;
#' * an R connection ([file()], [gzcon()], [pipe()], [rawConnection()],
#'   [url()], ...), open or not. It is read in binary (its bytes as they
#'   are, also when it was opened in text mode); one that was not open is
#'   opened for the read and closed (destroyed) after it, one that was open
#'   is left open. A warning of the connection while it is read (such as
#'   R's own report of damaged compressed data) is an error.
#'
#' The input is read twice. A regular file is opened again for the second
#' pass, so that a file changed in between is noticed; anything that cannot
#' be read twice (a pipe, a device, a connection) and compressed data are
#' read once, and the first pass keeps a copy in a temporary file for the
#' second. Compressed data is decompressed whole into that copy, and so
#' checked, before any of it is parsed. Memory stays bounded whatever the
#' input's size: nothing reads the whole input into memory. Temporary files and descriptors are released
#' however the read ends, by an error or an interrupt too.
#'
#' @section Several inputs:
#' With several inputs, each is read with the same options and the rows
#' follow one another in the order of `file`. The first pass runs over all
#' of them, so the column types are inferred over every row of every input:
#' one file whose `amount` column is empty does not turn it into text.
#' Every input must have the same columns: with a header, the same names in
#' the same order, else an error names both inputs, such as `'"b.csv" has
#' columns id, amount, note; "a.csv" has id, amount'`; without one, as many
#' columns. `skip`, `comment` and the rest apply to each input as to one;
#' `n_max` counts the rows of the whole table, and the inputs after the
#' last row it takes are not read. An input of only a header adds no rows;
#' an empty input is an error naming it. Every error about the data names
#' the input first, as in `'"b.csv": CSV row 3 has 1 field; expected 2'`,
#' with rows counted from that input's first line. For a table larger than
#' memory, see [read_csv_chunked()].
#'
#' @return A base `data.frame` with logical, integer, double and character
#'   columns (and `Date`, `POSIXct` and `integer64` columns where asked
#'   for) and automatic row names. An input without any non-blank row
#'   gives a data frame with no columns and no rows.
#'
#' @section Errors:
#' Every problem stops the read with an error; nothing is returned in part.
#' Errors about the data name the row, the column (from 1) and, where known,
#' the column's name. The row counts records from 1, the header, blank and
#' comment rows included, and every line dropped by `skip`: a record is a
#' line, except that a line break inside a quoted field does not end one, so
#' a record whose quoted field spans three lines counts once, and the next
#' record's number is one more, not three (`row 3` for what starts on the
#' fourth line). Among them:
#' * `"Cannot read CSV file: <path>: <problem>"` for an input that cannot
#'   be read: corrupt or truncated compressed data, a zip archive of several
#'   files or none, a read error; `"Cannot download CSV file: <url>:
#'   <reason>"`; `"Cannot read CSV from connection ..."`;
#' * `"Supply exactly one of 'file' and 'text'"`, and messages that name
#'   the other arguments, such as `"'delim' must be one ASCII character"` or
#'   `'Unknown column type "numerics" in col_types; ...'`;
#' * `"'file' does not exist: <path>"`, `"'file' is a directory, not a
#'   file: <path>"`, `"Cannot read CSV file: <path>"`;
#' * `'col_select names "x", which is not a column of the CSV'`, and the
#'   same for `col_types` by name;
#' * `'CSV contains bytes that are not valid latin1 at row 4, column 2
#'   ("b")'` for input that does not match `encoding`;
#' * `"CSV row 3 has 1 field; expected 2"` for a row of the wrong width
#'   (with `fill = TRUE`, only for a row with more fields than the first);
#' * `'Cannot parse row 3, column 1 ("x") as integer: "ab"'` for a
#'   value that does not fit a type given in `col_types`;
#' * `'CSV contains invalid UTF-8 at row 2, column 2 ("b")'`, and the
#'   same for an embedded NUL;
#' * `'CSV row 2, column 2 ("b") opens a quote that is never closed'`;
#' * `'CSV row 2, column 1 ("a") holds a backslash that is not one of the
#'   escapes \" \\ \n \t \r'` with `escape_backslash = TRUE`;
#' * `"CSV exceeds tolvar's maximum of 65536 columns"`, and a record longer
#'   than 8388607 bytes, or more rows than a data frame can hold;
#' * `"CSV file changed while it was being read: <path>"` when the file
#'   changes between the two passes: the first pass records the file's
#'   identity (device, inode, size and modification time), the second
#'   checks it when it opens the file and when it ends, and a cell that no
#'   longer fits the type the first pass settled for its column is this
#'   error too, never a value.
#'
#' A column name or a text quoted in a message is cut to 200 bytes, ending
#' in `...`, so that the message always keeps its end.
#'
#' @seealso [sniff_csv()] to look at an input's shape and types without
#'   reading it, [read_csv_chunked()] to read it in chunks,
#'   [tolvar_example()] for the example file.
#' @export
#' @examples
#' read_csv(tolvar_example("example.csv"))
#'
#' # Compressed files and connections
#' gz <- tempfile(fileext = ".csv.gz")
#' out <- gzfile(gz, "w")
#' writeLines(c("x,y", "1,a", "2,b"), out)
#' close(out)
#' read_csv(gz)
#' con <- rawConnection(charToRaw("x,y\n1,a\n"))
#' read_csv(con)
#' close(con)
#' unlink(gz)
#'
#' read_csv(text = "x,y\n1,a\n2,b\n")
#' read_csv(text = "1;2\n3;4\n", delim = ";", header = FALSE)
#' read_csv(text = "id,code\n1,007\n2,-\n", na = "-",
#'          col_types = c("integer", "character"))
#'
#' # Types by letter, by name, or inferred ("?"), and columns left out ("_")
#' read_csv(text = "id,name,score\n1,a,2.5\n", col_types = "ic_")
#' read_csv(text = "id,name,score\n1,a,2.5\n", col_types = c(score = "character"))
#'
#' # Names of your own, and a few columns in the order you want them
#' read_csv(text = "1,a,2.5\n2,b,3.5\n", col_names = c("id", "name", "score"),
#'          col_select = c("score", "id"))
#'
#' # A preamble, comment lines, padded fields and a row limit
#' text <- "exported 2026-12-16\nid ; name\n# first\n1 ; a\n2 ; b\n3 ; c\n"
#' read_csv(text = text, skip = 1, delim = ";", comment = "#", trim_ws = TRUE,
#'          n_max = 2)
#'
#' # Habits from readr and fread: col_names = FALSE, lines as a vector,
#' # columns left out by negative positions
#' read_csv(text = c("1,a,2.5", "2,b,3.5"), col_names = FALSE, col_select = -2)
#'
#' # The delimiter found from the first records
#' read_csv(text = "a|b\n1|2\n", delim = NULL)
#'
#' # Latin-1 input
#' path <- tempfile()
#' writeBin(as.raw(c(0x78, 0x0a, 0x63, 0x61, 0x66, 0xe9, 0x0a)), path)
#' read_csv(path, encoding = "latin1")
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
#' # A European export: ";", decimal commas, grouping dots, day.month.year
#' text <- "day;amount;at\n31.12.2024;1.234,56;23:59\n01.01.2025;-0,5;00:15\n"
#' str(read_csv(text = text, delim = ";", decimal_mark = ",", grouping_mark = ".",
#'              date_format = "%d.%m.%Y", guess_dates = TRUE))
#'
#' # Local times in a time zone, placed across its clock changes as R does
#' read_csv(text = "at\n2024-10-27 02:30\n2024-10-27 03:30\n", col_types = "T",
#'          tz = "Europe/Oslo")
#' read_csv(text = "at\n03/10/2024 1:30 PM\n", col_types = "T",
#'          datetime_format = "%m/%d/%Y %I:%M %p", tz = "America/New_York")
#' # Empty and repeated names: unique by default, or kept, or syntactic
#' names(read_csv(text = "id,,id\n1,2,3\n"))   # "id" "V2" "id.1"
#' names(read_csv(text = "id,,id\n1,2,3\n", name_repair = "minimal"))
#' names(read_csv(text = "my id,2nd\n1,2\n", name_repair = "universal"))
#'
#' # Single quotes, no quotes at all, and backslash escapes
#' read_csv(text = "id,name\n1,'Smith, J.'\n2,'O''Brien'\n", quote = "'")
#' read_csv(text = "size\n12\"\n", quote = "")
#' read_csv(text = "id,text\n1,\"say \\\"hi\\\"\\nthen go\"\n", escape_backslash = TRUE)
#' try(read_csv(text = "a\n\"C:\\data\"\n", escape_backslash = TRUE))
#'
#' # Short rows and blank lines: NA in the missing fields, a row of NA per blank line
#' read_csv(text = "id,name,score\n1,a,2.5\n2\n3,c\n", fill = TRUE)
#' read_csv(text = "id,score\n1,2.5\n\n2,3.5\n", skip_empty_rows = FALSE)
#' try(read_csv(text = "id,name\n1,a,extra\n", fill = TRUE))
#'
#' # IDs beyond 2^53, exactly
#' if (requireNamespace("bit64", quietly = TRUE)) {
#'   read_csv(text = "id\n9007199254740993\n", col_types = "integer64")
#'   read_csv(text = "id\n9007199254740993\n", guess_integer64 = TRUE)
#' }
#' # as doubles they lose digits, which a warning tells
#' read_csv(text = "tweet_id\n1790000000000000001\n1790000000000000002\n")
read_csv <- function(file = NULL, header = NA, delim = ",", na = c("", "NA"),
                     col_types = NULL, text = NULL, col_names = NULL, col_select = NULL,
                     skip = 0, n_max = Inf, comment = "", trim_ws = FALSE,
                     encoding = "UTF-8", guess_dates = FALSE, guess_integer64 = FALSE, id = NULL,
                     decimal_mark = ".", grouping_mark = "", date_format = NULL,
                     datetime_format = NULL, tz = "UTC", progress = show_progress(), quote = "\"",
                     escape_backslash = FALSE, quoted_na = TRUE,
                     name_repair = c("unique", "minimal", "universal"), fill = FALSE,
                     skip_empty_rows = TRUE, threads = tolvar_threads()) {
  check_header(header)
  header <- header_from_col_names(header, col_names)
  if (isTRUE(col_names) || isFALSE(col_names)) col_names <- NULL
  inputs <- resolve_inputs(file)
  check_input(inputs, text)
  options <- read_options(header = header, delim = delim, na = na, col_types = col_types,
                          col_names = col_names, col_select = col_select, skip = skip,
                          n_max = n_max, comment = comment, trim_ws = trim_ws,
                          encoding = encoding, guess_dates = guess_dates,
                          guess_integer64 = guess_integer64, decimal_mark = decimal_mark,
                          grouping_mark = grouping_mark, date_format = date_format,
                          datetime_format = datetime_format, tz = tz, quote = quote,
                          escape_backslash = escape_backslash, quoted_na = quoted_na,
                          fill = fill, skip_empty_rows = skip_empty_rows)
  options$progress <- check_flag(progress, "progress")
  options$id <- check_id(id)
  options$threads <- check_threads(threads)
  options$chunk_bytes <- chunk_bytes()
  # NULL here; read_csv_chunked() runs a copy of this function that sees
  # its chunk settings instead.
  read_inputs(inputs, text, options, chunks = chunk_delivery,
              name_repair = check_name_repair(name_repair))
}

#' Look at a CSV input without reading it into a data frame
#'
#' Reads the input once, with every check that [read_csv()] makes, and
#' reports whether its first non-blank row is a header, its shape, its
#' column names and the column types that [read_csv()] would infer. The
#' header is always detected from the row itself, as with `header = NA` in
#' [read_csv()]. It accepts every input that [read_csv()] accepts (see its
#' "Inputs" section): files, compressed files, pipes, URLs and connections,
#' and several of them, which it reports as the one table [read_csv()] would
#' make of them (types over every input, rows summed).
#'
#' @inheritParams read_csv
#'
#' @return A list of six elements:
#'   \item{header}{`TRUE` when the first non-blank row is a header.}
#'   \item{ncol}{the number of columns, an integer.}
#'   \item{nrow}{the number of data rows, an integer (blank rows and the
#'     header row not counted; with `skip_empty_rows = FALSE` blank rows
#'     after the first are counted, as [read_csv()] reads them).}
#'   \item{col_names}{the column names, a character vector.}
#'   \item{col_types}{the inferred types: `"logical"`, `"integer"`,
#'     `"double"` or `"character"` for each column, with
#'     `guess_dates = TRUE` also `"date"`, `"datetime"` or `"time"`, and
#'     with `guess_integer64 = TRUE` also `"integer64"`.}
#'   \item{delim}{the delimiter used: the one given, or the one found
#'     when `delim = NULL`.}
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
#' sniff_csv(text = "price;day\n1.234,5;31.12.2024\n", delim = ";", decimal_mark = ",",
#'           grouping_mark = ".", date_format = "%d.%m.%Y", guess_dates = TRUE)
#' sniff_csv(text = "# notes\na;b\n1;x\n", delim = NULL, comment = "#")
#' # a preamble, padded fields and the first rows only
#' sniff_csv(text = "exported today\n id , name \n 1 , a \n 2 , b \n", skip = 1,
#'           trim_ws = TRUE, n_max = 1)
#' # Latin-1 input
#' path <- tempfile()
#' writeBin(as.raw(c(0x78, 0x0a, 0x63, 0x61, 0x66, 0xe9, 0x0a)), path)
#' sniff_csv(path, encoding = "latin1")
#' unlink(path)
#' sniff_csv(text = "id,name\n1,'Smith, J.'\n", quote = "'")
#' sniff_csv(text = "a,b\n1,\"x\\\"y\"\n", escape_backslash = TRUE)
#' # short rows filled with NA, and blank lines counted as rows
#' sniff_csv(text = "id,name,score\n1,a,2.5\n2\n\n3,c\n", fill = TRUE,
#'           skip_empty_rows = FALSE)
sniff_csv <- function(file = NULL, delim = ",", na = c("", "NA"), text = NULL, skip = 0,
                      n_max = Inf, comment = "", trim_ws = FALSE, encoding = "UTF-8",
                      guess_dates = FALSE, guess_integer64 = FALSE, decimal_mark = ".",
                      grouping_mark = "", date_format = NULL, datetime_format = NULL, tz = "UTC",
                      progress = show_progress(), quote = "\"",
                      escape_backslash = FALSE, quoted_na = TRUE,
                      name_repair = c("unique", "minimal", "universal"), fill = FALSE,
                      skip_empty_rows = TRUE, threads = tolvar_threads()) {
  inputs <- resolve_inputs(file)
  check_input(inputs, text)
  options <- read_options(delim = delim, na = na, skip = skip, n_max = n_max,
                          comment = comment, trim_ws = trim_ws, encoding = encoding,
                          guess_dates = guess_dates, guess_integer64 = guess_integer64,
                          decimal_mark = decimal_mark, grouping_mark = grouping_mark,
                          date_format = date_format, datetime_format = datetime_format, tz = tz,
                          quote = quote,
                          escape_backslash = escape_backslash, quoted_na = quoted_na,
                          fill = fill, skip_empty_rows = skip_empty_rows, sniff = TRUE)
  options$progress <- check_flag(progress, "progress")
  options$threads <- check_threads(threads)
  read_inputs(inputs, text, options, name_repair = check_name_repair(name_repair))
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
