# write_csv(): every supported column type written so that read_csv() gives
# it back identical, through every compression, a connection and append;
# and every bad argument or column refused with nothing written.

# A fresh path in the session's temporary folder, which R removes at its end.
temp_path <- function(ending) tempfile("write-", fileext = ending)

# Whether this build writes zstd (it needs libzstd at install).
writes_zstd <- function() {
  path <- temp_path(".csv.zst")
  on.exit(unlink(path))
  tryCatch({
    write_csv(data.frame(a = 1), path)
    TRUE
  }, error = function(e) FALSE)
}

write_types <- c(logical = "logical", integer = "integer", double = "double",
                 string = "character", date = "date", datetime = "datetime",
                 integer64 = "integer64")

edge_doubles <- c(NA, NaN, Inf, -Inf, -0, 0, 4.9406564584124654e-324, -4.9406564584124654e-324,
                  2.2250738585072009e-308, .Machine$double.xmin, .Machine$double.xmax,
                  -.Machine$double.xmax, 0.1, 1 / 3, 0.30000000000000004, 1e22, 1e23,
                  123456789.12345679, 9007199254740993, 1e300, 1e-300, -1.5e-7)

edge_strings <- c(NA, "", "NA", " lead", "trail ", "\ttab", "a,b", "say \"hi\"", "\"", "line\nbreak",
                  "cr\rlf\r\n", "caf\u00e9", "\u65e5\u672c", "\U0001F600", "plain", "1", "TRUE",
                  "2024-01-31", ";", "'")

# Whole-second and fractional instants of every fraction length, before and
# after 1970, at the ends of the reader's years.
edge_datetimes <- function() {
  base <- c(1706693400, -1e9, 0, 253402300799, -62167219200)
  fractions <- c(0, 0.5, 0.25, 0.125, 0.1, 0.12, 0.123, 0.1234, 0.12345, 0.123456, 0.1234567)
  c(NA, as.vector(outer(base, fractions, "+")))
}

random_write_frame <- function(n) {
  bits <- readBin(as.raw(sample(0:255, 8 * n, TRUE)), "double", n, size = 8)
  doubles <- c(edge_doubles, ifelse(is.finite(bits), bits, 0.5), runif(n) * 10^sample(-300:300, n, TRUE))
  rows <- length(doubles)
  pick <- function(pool) sample(pool, rows, replace = TRUE)
  frame <- data.frame(
    logical = pick(c(TRUE, FALSE, NA)),
    integer = pick(c(NA, 0L, -1L, .Machine$integer.max, -.Machine$integer.max, 42L)),
    double = doubles,
    string = pick(c(edge_strings, random_string(20))),
    date = structure(pick(c(NA, -719528, 2932896, 0, 19753, -1)), class = "Date"),
    datetime = .POSIXct(pick(c(edge_datetimes(), round(runif(50, -2e9, 4e9), 6))), tz = "UTC"),
    stringsAsFactors = FALSE
  )
  latin1 <- iconv(pick(c("caf\u00e9", "na\u00efve", "plain", NA)), "UTF-8", "latin1")
  frame$latin1 <- latin1
  frame
}

read_back <- function(path, types, ...) {
  read_csv(path, col_types = unname(types), quoted_na = FALSE, progress = FALSE, ...)
}

# What read_csv gives for x: strings in UTF-8, factors as their labels.
as_read <- function(x) {
  x[] <- lapply(x, function(column) {
    if (is.factor(column)) column <- as.character(column)
    if (is.character(column)) column <- enc2utf8(column)
    column
  })
  x
}

test_that("a round trip gives back every supported type, edge values included", {
  set.seed(1)
  x <- random_write_frame(300)
  types <- c(write_types[c("logical", "integer", "double", "string", "date", "datetime")],
             latin1 = "character")
  path <- temp_path(".csv")
  expect_identical(write_csv(x, path, progress = FALSE), x)
  y <- read_back(path, types)
  expect_identical(y, as_read(x))
  # The same bytes whatever the number of threads.
  bytes <- readBin(path, "raw", file.size(path))
  write_csv(x, path, threads = 2, progress = FALSE)
  expect_identical(readBin(path, "raw", file.size(path)), bytes)
  write_csv(x, path, quote = "all", threads = 1, progress = FALSE)
  expect_identical(read_back(path, types), as_read(x))
})

test_that("doubles are written in their shortest form and read back bit for bit", {
  x <- data.frame(d = c(0.1, 1e300, 5e-324, -0, 1 / 3, 100, 1e21, 1.5e-7, Inf, -Inf, NaN, NA))
  path <- temp_path(".csv")
  write_csv(x, path)
  expect_identical(readLines(path), c("d", "0.1", "1e+300", "5e-324", "-0", "0.3333333333333333",
                                      "100", "1e+21", "1.5e-07", "Inf", "-Inf", "NaN", "NA"))
  y <- read_back(path, "double")
  expect_identical(y, x)
  expect_identical(1 / y$d[4], -Inf)
  set.seed(2)
  bits <- readBin(as.raw(sample(0:255, 8e4, TRUE)), "double", 1e4, size = 8)
  bits <- bits[!is.na(bits)]
  write_csv(data.frame(d = bits), path)
  got <- read_back(path, "double")$d
  expect_identical(writeBin(got, raw()), writeBin(bits, raw()))
})

test_that("date-times take the fewest fraction digits that read back to the same double", {
  t <- .POSIXct(c(1706693400.25, 1706693400, 1706693400.1, 1706693400.123456, -1e9 + 0.5,
                  1706693400 + 1 / 3, NA), tz = "America/New_York")
  path <- temp_path(".csv")
  write_csv(data.frame(t = t), path)
  lines <- readLines(path)
  expect_identical(lines[1:6], c("t", "2024-01-31T09:30:00.25Z", "2024-01-31T09:30:00Z",
                                 "2024-01-31T09:30:00.1Z", "2024-01-31T09:30:00.123456Z",
                                 "1938-04-24T22:13:20.5Z"))
  # A third of a second needs only the digits that pin the double at 2024.
  expect_identical(lines[7], "2024-01-31T09:30:00.3333333Z")
  y <- read_back(path, "datetime")
  attr(t, "tzone") <- "UTC"
  expect_identical(y$t, t)
  # With one digit fewer, each would read back to another double.
  fractional <- grepl("\\.", lines[-1])
  fewer <- sub("\\.?\\d(Z)$", "\\1", lines[-1][fractional])
  again <- read_csv(text = paste0("t\n", paste(fewer, collapse = "\n")), col_types = "datetime")
  expect_true(all(as.numeric(again$t) != as.numeric(t)[fractional]))
})

test_that("dates are YYYY-MM-DD over the reader's years, and as R formats them beyond", {
  days <- c(-719528, 2932896, 0, -1, 19753.75, NA, -719529, 2932897)
  path <- temp_path(".csv")
  write_csv(data.frame(day = structure(days, class = "Date")), path)
  expect_identical(readLines(path), c("day", "0000-01-01", "9999-12-31", "1970-01-01", "1969-12-31",
                                      "2024-01-31", "NA", "-1-12-31", "10000-01-01"))
  y <- read_back(path, "date", n_max = 6)
  expect_identical(y$day, structure(c(-719528, 2932896, 0, -1, 19753, NA), class = "Date"))
})

test_that("integer64 is written exactly, to its limits", {
  skip_if_not_installed("bit64")
  x <- data.frame(id = bit64::as.integer64(c("9223372036854775807", "-9223372036854775807",
                                             "9007199254740993", "0", NA)))
  path <- temp_path(".csv")
  write_csv(x, path)
  expect_identical(readLines(path)[-1], c("9223372036854775807", "-9223372036854775807",
                                          "9007199254740993", "0", "NA"))
  expect_identical(read_back(path, "integer64"), x)
})

test_that("strings are quoted only when reading would change them", {
  x <- data.frame(s = c("plain", "a,b", "q\"q", "", "NA", " x", "x ", "l\nf", NA, "caf\u00e9"),
                  stringsAsFactors = FALSE)
  path <- temp_path(".csv")
  write_csv(x, path)
  expect_identical(readBin(path, "raw", 1000),
                   charToRaw(enc2utf8(paste0("s\nplain\n\"a,b\"\n\"q\"\"q\"\n\"\"\n\"NA\"\n\" x\"\n",
                                             "\"x \"\n\"l\nf\"\nNA\ncaf\u00e9\n"))))
  expect_identical(read_back(path, "character"), x)
  # quoted_na = TRUE reads the quoted "NA" and "" as NA, as before.
  expect_identical(read_csv(path, col_types = "character")$s[4:5], c(NA_character_, NA_character_))
})

test_that("names that would read as data are quoted, so the header is found", {
  x <- data.frame(1L, 2L, 3L, 4L)
  names(x) <- c("1", "TRUE", "2024-01-31", "id")
  path <- temp_path(".csv")
  write_csv(x, path)
  expect_identical(readLines(path)[1], "\"1\",\"TRUE\",\"2024-01-31\",id")
  expect_identical(read_csv(path, guess_dates = TRUE), x)
})

test_that("delim, na, eol, quote and col_names shape the text", {
  x <- data.frame(a = c(1.5, NA), b = c("x;y", "z"), stringsAsFactors = FALSE)
  path <- temp_path(".csv")
  cases <- list(
    list(args = list(delim = ";"), text = "a;b\n1.5;\"x;y\"\nNA;z\n"),
    list(args = list(na = "-"), text = "a,b\n1.5,x;y\n-,z\n"),
    list(args = list(eol = "\r\n"), text = "a,b\r\n1.5,x;y\r\nNA,z\r\n"),
    list(args = list(quote = "all"), text = "\"a\",\"b\"\n\"1.5\",\"x;y\"\nNA,\"z\"\n"),
    list(args = list(col_names = FALSE), text = "1.5,x;y\nNA,z\n"),
    list(args = list(delim = "\t"), text = "a\tb\n1.5\tx;y\nNA\tz\n")
  )
  for (case in cases) {
    do.call(write_csv, c(list(x, path), case$args))
    expect_identical(rawToChar(readBin(path, "raw", 1000)), case$text, info = deparse(case$args))
  }
  write_csv(x, path, na = "-", delim = ";")
  expect_identical(read_csv(path, delim = ";", na = "-", col_types = "dc", quoted_na = FALSE), x)
})

test_that("every compression, a connection and append give back the same frame", {
  set.seed(3)
  x <- random_write_frame(50)[c("logical", "double", "string", "datetime")]
  types <- write_types[names(x)]
  doubled <- rbind(x, x)
  rownames(doubled) <- NULL
  endings <- c(".csv", ".csv.gz", ".csv.bz2", ".csv.xz",
               if (writes_zstd()) ".csv.zst")
  for (ending in endings) {
    path <- temp_path(ending)
    write_csv(x, path)
    expect_identical(read_back(path, types), x, info = ending)
    write_csv(x, path, append = TRUE)
    expect_identical(read_back(path, types), doubled, info = ending)
    expect_identical(list.files(dirname(path), pattern = "tolvar-.*\\.tmp$"), character())
  }
  # A connection that was not open is opened, written in binary and closed;
  # one that was open stays open.
  path <- temp_path(".csv.gz")
  write_csv(x, gzfile(path))
  expect_identical(read_back(path, types), x)
  con <- file(path, "w")
  write_csv(x, con)
  write_csv(x, con, append = TRUE)
  expect_true(isOpen(con))
  close(con)
  expect_identical(read_back(path, types), doubled)
  raw_con <- rawConnection(raw(0), "wb")
  write_csv(x, raw_con)
  bytes <- rawConnectionValue(raw_con)
  close(raw_con)
  path <- temp_path(".csv")
  write_csv(x, path)
  expect_identical(bytes, readBin(path, "raw", 1e6))
  # Appending to a file that is empty or absent writes the names first.
  path <- temp_path(".csv")
  write_csv(x, path, append = TRUE)
  expect_identical(read_back(path, types), x)
})

test_that("a failed write leaves the file as it was and no temporary file", {
  path <- temp_path(".csv")
  writeLines("old", path)
  bad <- data.frame(a = 1:2, z = I(list(1, 2)))
  expect_error(write_csv(bad, path), "Column 2")
  expect_identical(readLines(path), "old")
  # An error raised while the rows are written, from inside the writer.
  x <- data.frame(s = c("a", "b"), stringsAsFactors = FALSE)
  x$s <- c("a", rawToChar(as.raw(0xff)))
  Encoding(x$s) <- c("unknown", "bytes")
  expect_error(write_csv(x, path))
  expect_identical(readLines(path), "old")
  expect_identical(list.files(dirname(path), pattern = "tolvar-.*\\.tmp$"), character())
})

test_that("bad arguments and columns are refused by name, and nothing is written", {
  path <- temp_path(".csv")
  ok <- data.frame(a = 1)
  cases <- list(
    list(list(x = list(a = 1), file = path), "'x' must be a data frame"),
    list(list(x = matrix(1), file = path), "'x' must be a data frame"),
    list(list(x = data.frame(a = 1, z = 1i), file = path),
         "Column 2 (\"z\") of x has type complex, which write_csv() cannot write"),
    list(list(x = data.frame(a = 1, r = as.raw(1)), file = path),
         "Column 2 (\"r\") of x has type raw"),
    list(list(x = data.frame(a = 1, l = I(list(1))), file = path),
         "Column 2 (\"l\") of x has type list"),
    list(list(x = local({ d <- data.frame(a = 1); d$m <- matrix(1:2, 1); d }), file = path),
         "Column 2 (\"m\") of x has type matrix"),
    list(list(x = ok, file = path, delim = ",,"), "'delim' must be one ASCII character"),
    list(list(x = ok, file = path, delim = "\""), "'delim' must be one ASCII character"),
    list(list(x = ok, file = path, delim = "\n"), "'delim' must be one ASCII character"),
    list(list(x = ok, file = path, delim = "\u00e9"), "'delim' must be one ASCII character"),
    list(list(x = ok, file = path, na = c("a", "b")), "'na' must be a single string"),
    list(list(x = ok, file = path, na = NA_character_), "'na' must be a single string"),
    list(list(x = ok, file = path, na = "a,b"), "'na' may not contain the delimiter"),
    list(list(x = ok, file = path, na = "\""), "'na' may not contain the delimiter"),
    list(list(x = ok, file = path, quote = "none"), "'quote' must be \"needed\" or \"all\""),
    list(list(x = ok, file = path, eol = ";"), "'eol' must be"),
    list(list(x = ok, file = path, col_names = NA), "'col_names' must be TRUE or FALSE"),
    list(list(x = ok, file = path, append = "yes"), "'append' must be TRUE or FALSE"),
    list(list(x = ok, file = path, threads = 0), "'threads' must be a whole number"),
    list(list(x = ok, file = 1), "'file' must be a single file path or a connection"),
    list(list(x = ok, file = tempdir()), "'file' is a directory, not a file"),
    list(list(x = ok, file = file.path(tempdir(), "no-such-folder", "x.csv")),
         "Cannot write CSV file: .*no-such-folder.*: No such file or directory")
  )
  for (case in cases) {
    fixed <- !grepl(".*", case[[2]], fixed = TRUE)
    expect_error(do.call(write_csv, case[[1]]), case[[2]], fixed = fixed,
                 info = case[[2]])
    expect_false(file.exists(path))
  }
})

test_that("a full device is an error with the system's reason; a link's target is replaced", {
  skip_on_os("windows")
  skip_if_not(file.exists("/dev/full"))
  expect_error(write_csv(data.frame(a = 1), "/dev/full"),
               "Cannot write CSV file: /dev/full: No space left on device", fixed = TRUE)
  target <- temp_path(".csv")
  link <- temp_path(".csv")
  writeLines("old", target)
  file.symlink(target, link)
  write_csv(data.frame(a = 1), link)
  expect_identical(Sys.readlink(link), target)
  expect_identical(readLines(target), c("a", "1"))
})

test_that("an unwritable folder is an error naming the path and the reason", {
  skip_on_os("windows")
  skip_if(Sys.info()[["user"]] == "root", "root writes anywhere")
  folder <- temp_path("")
  dir.create(folder)
  Sys.chmod(folder, "0555")
  on.exit(Sys.chmod(folder, "0755"), add = TRUE)
  expect_error(write_csv(data.frame(a = 1), file.path(folder, "x.csv")),
               "Cannot write CSV file: .*x.csv: Permission denied")
})

test_that("quoted_na = FALSE keeps quoted NA strings as text, in both passes and sniff_csv", {
  text <- "a,b\n\"NA\",1\n\"\",2\nNA,\n"
  expect_identical(read_csv(text = text), data.frame(a = rep(NA_character_, 3), b = c(1L, 2L, NA)))
  expect_identical(read_csv(text = text, quoted_na = FALSE),
                   data.frame(a = c("NA", "", NA), b = c(1L, 2L, NA)))
  expect_identical(sniff_csv(text = "a\n\"NA\"\n1\n")$col_types, "integer")
  expect_identical(sniff_csv(text = "a\n\"NA\"\n1\n", quoted_na = FALSE)$col_types, "character")
  expect_error(read_csv(text = "a\n\"NA\"\n", col_types = "integer", quoted_na = FALSE),
               "Cannot parse row 2, column 1 (\"a\") as integer: \"NA\"", fixed = TRUE)
  expect_identical(read_csv(text = "a\n\" NA \"\n", trim_ws = TRUE, quoted_na = FALSE)$a, " NA ")
  expect_error(read_csv(text = text, quoted_na = NA), "'quoted_na' must be TRUE or FALSE")
  expect_identical(read_csv(text = text, quoted_na = FALSE, threads = 2),
                   read_csv(text = text, quoted_na = FALSE, threads = 1))
})

test_that("a factor is written as its labels and a tibble-like frame as a data frame", {
  x <- data.frame(f = factor(c("b", NA, "a,c"), levels = c("a,c", "b")), n = 1:3)
  class(x) <- c("tbl_df", "tbl", "data.frame")
  path <- temp_path(".csv")
  expect_identical(write_csv(x, path), x)
  expect_identical(readLines(path), c("f,n", "b,1", "NA,2", "\"a,c\",3"))
  lt <- data.frame(t = 1)
  lt$t <- as.POSIXlt(as.POSIXct("2024-01-31 09:30:00.5", tz = "UTC"))
  write_csv(lt, path)
  expect_identical(readLines(path), c("t", "2024-01-31T09:30:00.5Z"))
  write_csv(data.frame(), path)
  expect_identical(file.size(path), 0)
})
