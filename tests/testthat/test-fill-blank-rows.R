# Short rows (fill) and blank lines (skip_empty_rows): missing cells are NA
# in every column type, inference and row numbers are as without them, and
# every way of reading gives the same table.

# Reads `text` with both options on, with the other arguments given.
read_filled <- function(text, ...) read_csv(text = text, fill = TRUE, skip_empty_rows = FALSE, ...)

test_that("the defaults keep short rows an error and blank lines skipped", {
  expect_error(read_csv(text = "a,b\n1,2\n3\n"), "CSV row 3 has 1 field; expected 2", fixed = TRUE)
  expect_identical(read_csv(text = "a,b\n\n1,2\n\n3,4\n\n"), data.frame(a = c(1L, 3L), b = c(2L, 4L)))
  expect_error(read_csv(text = "a,b\n1,2\n3\n", fill = FALSE, skip_empty_rows = TRUE),
               "CSV row 3 has 1 field; expected 2", fixed = TRUE)
})

test_that("a filled cell is NA in every column type, as if the row had NA written there", {
  types <- list(
    logical = c("TRUE", "FALSE"), integer = c("1", "-7"), double = c("2.5", "1e300"),
    character = c("x", "\"\""), date = c("2024-01-31", "1999-12-31"),
    datetime = c("2024-01-31T09:30:00Z", "2024-02-01 10:00"), time = c("09:30", "23:59:59"))
  if (requireNamespace("bit64", quietly = TRUE))
    types$integer64 <- c("9007199254740993", "-1")
  for (type in names(types)) {
    values <- types[[type]]
    # column 2 of the given type; row 2 lacks it, row 3 lacks both
    short <- paste0("id,v,w\n1,", values[1], ",a\n2\n3,", values[2], "\n")
    padded <- paste0("id,v,w\n1,", values[1], ",a\n2,NA,NA\n3,", values[2], ",NA\n")
    for (col_types in list(c(v = type), NULL)) {
      if (is.null(col_types) && type == "integer64") next
      guess <- is.null(col_types) && type %in% c("date", "datetime", "time")
      for (na in list(c("", "NA"), "NA", NULL)) {
        got <- read_csv(text = short, fill = TRUE, col_types = col_types, na = na,
                        guess_dates = guess)
        want <- read_csv(text = padded, col_types = col_types, na = c(na, "NA"),
                         guess_dates = guess)
        info <- paste(type, if (is.null(col_types)) "inferred" else "given",
                      paste(na, collapse = "|"))
        expect_identical(got, want, info = info)
        expect_true(is.na(got$v[2]) && is.na(got$w[2]) && is.na(got$w[3]), info = info)
      }
    }
  }
  # reads that fill on R's thread alone: quoted cells as text, number marks
  expect_identical(read_csv(text = "a,b\n\"NA\",x\n\n\"\"\n", fill = TRUE,
                            skip_empty_rows = FALSE, quoted_na = FALSE, threads = 2L),
                   data.frame(a = c("NA", NA, ""), b = c("x", NA, NA)))
  expect_identical(read_csv(text = "a;b\n1,5;1.000\n2,5\n\n", delim = ";", fill = TRUE,
                            skip_empty_rows = FALSE, decimal_mark = ",", grouping_mark = ".",
                            threads = 2L),
                   data.frame(a = c(1.5, 2.5, NA), b = c(1000L, NA, NA)))
  # character NA, not "", even when "" is no NA string
  expect_identical(read_csv(text = "a,b\n,x\ny\n", fill = TRUE, na = NULL)$b, c("x", NA))
  expect_identical(read_csv(text = "a,b\n,x\ny\n", fill = TRUE, na = NULL)$a, c("", "y"))
})

test_that("filled cells leave inference over all rows as it is", {
  got <- read_csv(text = "a,b,c\n1,2,x\n3\n4,5\n", fill = TRUE)
  expect_identical(got, data.frame(a = c(1L, 3L, 4L), b = c(2L, NA, 5L), c = c("x", NA, NA)))
  # a column that only short rows leave empty is all NA: character
  got <- read_csv(text = "a,b\n1\n2\n", fill = TRUE)
  expect_identical(got, data.frame(a = 1:2, b = c(NA_character_, NA)))
  expect_identical(sniff_csv(text = "a,b,c\n1.5,TRUE\n2\n", fill = TRUE)$col_types,
                   c("double", "logical", "character"))
})

test_that("the first non-blank row sets the width; a longer row stays an error", {
  # the header's width
  expect_identical(read_csv(text = "\n\na,b,c\n1\n", fill = TRUE),
                   data.frame(a = 1L, b = NA_character_, c = NA_character_))
  # without a header, the first data row's: a short first row makes a narrow table
  expect_error(read_csv(text = "1\n2,3\n", fill = TRUE, header = FALSE),
               "CSV row 2 has 2 fields; expected 1", fixed = TRUE)
  expect_identical(read_csv(text = "1,2\n3\n", fill = TRUE, header = FALSE),
                   data.frame(V1 = c(1L, 3L), V2 = c(2L, NA)))
  # header detection looks at the first row alone
  expect_identical(read_csv(text = "1,2\n3\n", fill = TRUE),
                   data.frame(V1 = c(1L, 3L), V2 = c(2L, NA)))
  expect_identical(names(read_csv(text = "x,y\n3\n", fill = TRUE)), c("x", "y"))
  # more fields than the first row: data would be lost
  for (skip_empty_rows in c(TRUE, FALSE)) {
    expect_error(read_csv(text = "a,b\n1\n\n3,4,5\n", fill = TRUE,
                          skip_empty_rows = skip_empty_rows),
                 "CSV row 4 has 3 fields; expected 2", fixed = TRUE)
  }
  expect_error(sniff_csv(text = "a,b\n1\n3,4,5\n", fill = TRUE),
               "CSV row 3 has 3 fields; expected 2", fixed = TRUE)
})

test_that("blank lines after the first row are rows of NA, wherever they are", {
  na_row <- data.frame(a = NA_integer_, b = NA_integer_)
  cases <- list(
    # leading blank lines, before the header, stay skipped
    list(text = "\n\na,b\n1,2\n", rows = c(1)),
    # after the header, in the middle, at the end
    list(text = "a,b\n\n1,2\n", rows = c(NA, 1)),
    list(text = "a,b\n1,2\n\n3,4\n", rows = c(1, NA, 3)),
    list(text = "a,b\n1,2\n3,4\n\n", rows = c(1, 3, NA)),
    list(text = "a,b\n1,2\n3,4\n\n\n", rows = c(1, 3, NA, NA)),
    # the line end of the last line makes no row, nor does its absence
    list(text = "a,b\n1,2\n3,4\n", rows = c(1, 3)),
    list(text = "a,b\n1,2\n3,4", rows = c(1, 3)),
    list(text = "a,b\r\n1,2\r\n\r\n3,4\r\n", rows = c(1, NA, 3)),
    # comment lines are no blank rows
    list(text = "a,b\n# note\n1,2\n#\n\n3,4\n", rows = c(1, NA, 3), comment = "#")
  )
  for (case in cases) {
    want <- data.frame(a = as.integer(case$rows), b = as.integer(case$rows) + 1L)
    comment <- if (is.null(case$comment)) "" else case$comment
    got <- read_csv(text = case$text, skip_empty_rows = FALSE, comment = comment)
    expect_identical(got, want, info = case$text)
    expect_identical(sniff_csv(text = case$text, skip_empty_rows = FALSE,
                               comment = comment)$nrow, length(case$rows), info = case$text)
    # skipped as before by default
    kept <- !is.na(case$rows)
    expect_identical(read_csv(text = case$text, comment = comment),
                     data.frame(a = want$a[kept], b = want$b[kept]), info = case$text)
  }
  # without a header the first data row sets the width
  expect_identical(read_csv(text = "\n1,x\n\n2,y\n", header = FALSE, skip_empty_rows = FALSE),
                   data.frame(V1 = c(1L, NA, 2L), V2 = c("x", NA, "y")))
  # one column: a blank line is NA, even when "" is no NA string
  expect_identical(read_csv(text = "a\nx\n\ny\n", skip_empty_rows = FALSE, na = NULL),
                   data.frame(a = c("x", NA, "y")))
})

test_that("a line of spaces is blank with trim_ws, as the reader decides blankness", {
  text <- "a,b\n1,2\n  \t \n3,4\n"
  expect_identical(read_csv(text = text, skip_empty_rows = FALSE, trim_ws = TRUE),
                   data.frame(a = c(1L, NA, 3L), b = c(2L, NA, 4L)))
  expect_identical(read_csv(text = text, trim_ws = TRUE),
                   data.frame(a = c(1L, 3L), b = c(2L, 4L)))
  # without trimming it is a row of one cell: short
  expect_error(read_csv(text = text, skip_empty_rows = FALSE),
               "CSV row 3 has 1 field; expected 2", fixed = TRUE)
  expect_identical(read_csv(text = text, fill = TRUE),
                   data.frame(a = c("1", "  \t ", "3"), b = c(2L, NA, 4L)))
})

test_that("row numbers in messages count records as without the options", {
  text <- "a,b\n\n1,2\n\n3\nx,4\n"
  for (skip_empty_rows in c(TRUE, FALSE)) {
    expect_error(read_csv(text = text, fill = TRUE, skip_empty_rows = skip_empty_rows,
                          col_types = "ii"),
                 "row 6, column 1 (\"a\") as integer: \"x\"", fixed = TRUE)
  }
  expect_error(read_csv(text = "a,b\n\n1,2\n\n3\n4,5,6\n", fill = TRUE, skip = 0),
               "CSV row 6 has 3 fields; expected 2", fixed = TRUE)
})

test_that("n_max, skip and col_select count and keep filled and blank rows", {
  text <- "note\na,b,c\n1,2,3\n\n4\n5,6,7\n"
  expect_identical(read_filled(text, skip = 1, n_max = 2),
                   data.frame(a = c(1L, NA), b = c(2L, NA), c = c(3L, NA)))
  expect_identical(read_filled(text, skip = 1, col_select = c("c", "a")),
                   data.frame(c = c(3L, NA, NA, 7L), a = c(1L, NA, 4L, 5L)))
  expect_identical(read_filled(text, skip = 1, col_types = c(b = "skip")),
                   data.frame(a = c(1L, NA, 4L, 5L), c = c(3L, NA, NA, 7L)))
})

test_that("fill and skip_empty_rows must be TRUE or FALSE, by name", {
  for (bad in list(NA, "yes", 1, c(TRUE, FALSE), logical(), NULL)) {
    for (name in c("fill", "skip_empty_rows")) {
      msg <- sprintf("'%s' must be TRUE or FALSE", name)
      args <- list(text = "a\n1\n")
      args[name] <- list(bad)
      expect_error(do.call(read_csv, args), msg, fixed = TRUE)
      expect_error(do.call(sniff_csv, args), msg, fixed = TRUE)
      expect_error(do.call(read_csv_chunked, c(list(callback = function(x) TRUE), args)),
                   msg, fixed = TRUE)
    }
  }
})

test_that("the options routine takes both; the specified routine reads as before", {
  options <- list(header = NA, delim = ",", na = c("", "NA"), col_types = NULL,
                  col_names = NULL, col_select = NULL, skip = 0, n_max = Inf, comment = "",
                  trim_ws = FALSE, encoding = "UTF-8", sniff = FALSE)
  text <- "a,b\n1,2\n\n3\n"
  expect_error(.Call(tolvar:::C_read_csv_options, NULL, text, options),
               "CSV row 4 has 1 field; expected 2", fixed = TRUE)
  expect_identical(.Call(tolvar:::C_read_csv_options, NULL, text,
                         c(options, fill = TRUE, skip_empty_rows = FALSE)),
                   data.frame(a = c(1L, NA, 3L), b = c(2L, NA, NA)))
  expect_error(.Call(tolvar:::C_read_csv_options, NULL, text, c(options, fill = "x")),
               "Option 'fill' has a value the reader cannot take", fixed = TRUE)
  expect_error(.Call(tolvar:::C_read_csv, NULL, text, NA, ",", c("", "NA"), NULL),
               "CSV row 4 has 1 field; expected 2", fixed = TRUE)
  expect_identical(.Call(tolvar:::C_read_csv, NULL, "a,b\n1,2\n\n3,4\n", NA, ",", "NA", NULL),
                   data.frame(a = c(1L, 3L), b = c(2L, 4L)))
})

# Text of `rows` data rows of mixed types, with short rows and blank lines.
ragged_text <- function(rows, seed) {
  set.seed(seed)
  cells <- cbind(as.character(seq_len(rows)), sprintf("%.3f", runif(rows)),
                 sample(c("TRUE", "FALSE"), rows, TRUE), sample(letters, rows, TRUE),
                 format(as.Date("2020-01-01") + seq_len(rows)))
  lines <- vapply(seq_len(rows), function(i) {
    width <- if (runif(1) < 0.3) sample(1:4, 1) else 5
    paste(cells[i, seq_len(width)], collapse = ",")
  }, "")
  lines[runif(rows) < 0.1] <- ""
  paste0("id,x,ok,s,day\n", paste(lines, collapse = "\n"), "\n")
}

test_that("one thread and two read short rows and blank lines alike, in tiny batches", {
  text <- ragged_text(400, 18)
  old <- options(tolvar.chunk_bytes = 64)
  on.exit(options(old))
  # without NA strings only the missing cells are NA
  for (guess_dates in c(FALSE, TRUE)) {
    one <- read_filled(text, guess_dates = guess_dates, na = NULL, threads = 1L)
    expect_identical(read_filled(text, guess_dates = guess_dates, na = NULL, threads = 2L), one)
  }
  expect_identical(nrow(one), 400L)
  expect_identical(class(one$day), "Date")
  expect_true(anyNA(one$day) && anyNA(one$x) && all(!is.na(one$id) | is.na(one$x)))
})

test_that("a chunked read and several inputs give read_csv()'s table", {
  text <- ragged_text(60, 7)
  whole <- read_filled(text)
  for (size in c(1, 7, 100)) {
    expect_identical(read_csv_chunked(callback = chunk_rbind(), chunk_size = size, text = text,
                                      fill = TRUE, skip_empty_rows = FALSE),
                     whole, info = size)
  }
  # the same rows cut into three files, each with its header and leading
  # blank lines (skipped: they come before the file's first row)
  body <- strsplit(sub("^[^\n]*\n", "", text), "\n")[[1]]
  parts <- split(body, rep(1:3, each = 20))
  paths <- vapply(parts, function(p) csv_file(paste0("\n\nid,x,ok,s,day\n",
                                                     paste0(p, "\n", collapse = ""))), "")
  expect_identical(read_csv(paths, fill = TRUE, skip_empty_rows = FALSE), whole)
  expect_identical(sniff_csv(paths, fill = TRUE, skip_empty_rows = FALSE)$nrow, 60L)
  # each file's first row must still have the table's width
  short <- csv_file("id,x\n1,2\n")
  expect_error(read_csv(c(paths[1], short), fill = TRUE),
               sprintf('"%s" has columns id, x; "%s" has id, x, ok, s, day', short, paths[1]),
               fixed = TRUE)
  narrow <- csv_file("1,2\n")
  wide <- csv_file("1,2,3\n4\n")
  expect_error(read_csv(c(wide, narrow), fill = TRUE, header = FALSE),
               sprintf('"%s" has 2 columns; "%s" has 3', narrow, wide), fixed = TRUE)
  expect_identical(read_csv(c(wide, wide), fill = TRUE, header = FALSE),
                   data.frame(V1 = c(1L, 4L, 1L, 4L), V2 = c(2L, NA, 2L, NA),
                              V3 = c(3L, NA, 3L, NA)))
  unlink(c(paths, short, narrow, wide))
})
