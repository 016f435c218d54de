# The reading options of read_csv() and sniff_csv(): column types, names and
# selection, skipped lines, row limit, comments, trimming, encodings and
# delimiter detection, alone and together.

expect_read_error <- function(expr, message) expect_error(expr, message, fixed = TRUE)

abc <- lines("a,b,c", "1,x,2.5", "2,y,3.5")

test_that("col_types: every accepted form", {
  expected <- data.frame(a = c(1, 2), b = c("x", "y"), c = c("2.5", "3.5"))
  forms <- list(
    c("double", "character", "character"),
    c("numeric", "character", "character"),
    c("d", "c", "c"),
    "dcc",
    c(a = "d", b = "c", c = "c"),
    list(a = "double", b = "c", c = "character"),
    c(a = "d", c = "character")  # b inferred
  )
  for (form in forms) expect_identical(read_csv(text = abc, col_types = form), expected,
                                       info = deparse(form))
  expect_identical(read_csv(text = abc, col_types = "character"),
                   data.frame(a = c("1", "2"), b = c("x", "y"), c = c("2.5", "3.5")))
  expect_identical(read_csv(text = abc, col_types = "?c?"),
                   data.frame(a = 1:2, b = c("x", "y"), c = c(2.5, 3.5)))
  expect_identical(read_csv(text = abc, col_types = c("guess", "skip", "guess")),
                   data.frame(a = 1:2, c = c(2.5, 3.5)))
  expect_identical(read_csv(text = abc, col_types = "_-d"), data.frame(c = c(2.5, 3.5)))
  expect_identical(read_csv(text = abc, col_types = c(b = "skip")), data.frame(a = 1:2, c = c(2.5, 3.5)))
})

test_that("col_types: skipped columns are neither typed nor checked, but count for the width", {
  bad <- paste0("a,b\n1,\xff\n2,x\n")
  Encoding(bad) <- "UTF-8"
  expect_read_error(read_csv(text = bad), "CSV contains invalid UTF-8 at row 2, column 2 (\"b\")")
  expect_identical(read_csv(text = bad, col_types = "i_"), data.frame(a = 1:2))
  expect_identical(read_csv(text = lines("a,b", "1,x"), col_types = c(b = "skip", a = "double")),
                   data.frame(a = 1))
  expect_read_error(read_csv(text = lines("a,b", "1,x", "2"), col_types = "i_"),
                    "CSV row 3 has 1 field; expected 2")
})

test_that("col_types: every bad form is an error that says what is wrong", {
  unknown <- function(entry) paste0(
    "Unknown column type \"", entry, "\" in col_types; use one of \"logical\", \"integer\", ",
    "\"double\", \"character\", \"date\", \"datetime\", \"time\", \"integer64\", \"guess\", ",
    "\"skip\", or the letters l i d c D T t ? _")
  cases <- list(
    list("numerics", unknown("numerics")),
    list("int", unknown("int")),
    list("Date", unknown("Date")),
    list(c("i", "x", "d"), unknown("x")),
    list("ccx", unknown("ccx")),
    list(c("i", NA, "d"), unknown("NA")),
    list(c(a = "i", "d", "c"), "'col_types' mixes named and unnamed entries; name every entry or none"),
    list(c(a = "i", a = "d"), "'col_types' names column \"a\" more than once"),
    list(1L, "'col_types' must be NULL, a character vector of column types or a named list"),
    list(list("i", "d"), "'col_types' given as a list must name every column it types"),
    list(list(a = 1), "each element of a 'col_types' list must be a single type name")
  )
  for (case in cases) expect_read_error(read_csv(text = abc, col_types = case[[1]]), case[[2]])
  expect_read_error(read_csv(text = abc, col_types = c(zz = "i")),
                    "col_types names \"zz\", which is not a column of the CSV")
  expect_read_error(read_csv(text = abc, col_types = "ii"),
                    "col_types has length 2 but the CSV has 3 columns")
  expect_read_error(read_csv(text = abc, col_types = c("i", "i")),
                    "col_types has length 2 but the CSV has 3 columns")
  expect_read_error(read_csv(text = abc, col_types = c(b = "integer")),
                    "Cannot parse row 2, column 2 (\"b\") as integer: \"x\"")
})

test_that("col_names replace the header's names, or name columns of a file without one", {
  expect_identical(names(read_csv(text = abc, col_names = c("x", "y", "z"))), c("x", "y", "z"))
  expect_identical(nrow(read_csv(text = abc, col_names = c("x", "y", "z"))), 2L)
  df <- read_csv(text = abc, col_names = c("x", "y", "z"), header = FALSE)
  expect_identical(df$x, c("a", "1", "2"))
  expect_identical(read_csv(text = lines("1,2", "3,4"), col_names = c("p", "q")),
                   data.frame(p = c(1L, 3L), q = c(2L, 4L)))
  expect_read_error(read_csv(text = abc, col_names = c("x", "y")),
                    "col_names has length 2 but the CSV has 3 columns")
  expect_read_error(read_csv(text = abc, col_names = c("x", NA, "z")),
                    "'col_names' must be NULL, TRUE, FALSE or a character vector of column names")
})

col_select_message <- paste(
  "'col_select' must be NULL, column names, or column positions, all positive",
  "(the columns to read) or all negative (the columns to leave out)")

test_that("col_select picks columns by name or position, in its order, after col_names", {
  expect_identical(read_csv(text = abc, col_select = c("c", "a")),
                   data.frame(c = c(2.5, 3.5), a = 1:2))
  expect_identical(read_csv(text = abc, col_select = c(3, 1)), read_csv(text = abc)[c(3, 1)])
  expect_identical(read_csv(text = abc, col_select = 2L), data.frame(b = c("x", "y")))
  df <- read_csv(text = abc, col_names = c("x", "y", "z"), col_select = c("z", "x"),
                 col_types = c(x = "double"))
  expect_identical(df, data.frame(z = c(2.5, 3.5), x = c(1, 2)))
  # left-out columns are not checked
  expect_identical(read_csv(text = lines("a,b", "1,notanumber"), col_types = "ii", col_select = "a"),
                   data.frame(a = 1L))
  cases <- list(
    list("zz", "col_select names \"zz\", which is not a column of the CSV"),
    list(5, "col_select has position 5, but the CSV has 3 columns"),
    list(c(1, 1), "col_select selects column 1 (\"a\") twice"),
    list(c("a", "a"), "col_select selects column 1 (\"a\") twice"),
    list(0, col_select_message),
    list(1.5, col_select_message),
    list(NA, col_select_message),
    list(TRUE, col_select_message)
  )
  for (case in cases) expect_read_error(read_csv(text = abc, col_select = case[[1]]), case[[2]])
  expect_read_error(read_csv(text = abc, col_select = "b", col_types = c(b = "skip")),
                    "col_select selects column 2 (\"b\"), which col_types skips")
})

test_that("skip drops lines by their line ends, and rows keep counting from the first line", {
  preamble <- c("title: \"an open quote", "second, line\r", "")
  text <- paste0(paste(preamble, collapse = "\n"), lines("a,b", "1,2", "3,x"))
  # two lines, the second ending in CR LF; the quote opens nothing
  expect_identical(read_csv(text = text, skip = 2), data.frame(a = c(1L, 3L), b = c("2", "x")))
  expect_read_error(read_csv(text = text, skip = 2, col_types = "ii"),
                    "Cannot parse row 5, column 2 (\"b\") as integer: \"x\"")
  for (eol in c("\n", "\r\n", "\r")) {
    t <- paste0("junk", eol, "more junk", eol, "a,b", eol, "1,2", eol)
    expect_identical(read_csv(text = t, skip = 2), data.frame(a = 1L, b = 2L), info = encodeString(eol))
  }
  expect_identical(read_csv(text = abc, skip = 10), data.frame())
  expect_identical(sniff_csv(text = text, skip = 2)$nrow, 2L)
  expect_read_error(read_csv(text = abc, skip = -1), "'skip' must be a whole number, 0 or more")
  expect_read_error(read_csv(text = abc, skip = 1.5), "'skip' must be a whole number, 0 or more")
})

test_that("skip gives what dropping the same lines from the text gives, across read slices", {
  # lines of many lengths and all three line ends, over more than one of
  # the 256 KiB slices the input is read in, with quotes and delimiters in
  # the dropped lines; the lines kept are plain one-column data
  set.seed(11)
  n <- 9000
  eols <- sample(c("\n", "\r\n", "\r"), n, replace = TRUE)
  # every dropped line has a byte, so that a lone CR is never followed by an
  # LF that would make it a CR LF
  junk <- vapply(sample(0:90, n, replace = TRUE),
                 function(k) paste(c("j", rep("x\",", k %/% 3)), collapse = ""), "")
  kept <- as.character(seq_len(40))
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  for (skip in c(1, 63, 64, 65, 2000, 5555, n)) {
    dropped <- paste0(junk[seq_len(skip)], eols[seq_len(skip)], collapse = "")
    text <- paste0(dropped, paste0(kept, "\n", collapse = ""))
    expected <- data.frame(V1 = seq_len(40))
    expect_identical(read_csv(text = text, skip = skip, header = FALSE), expected, info = skip)
    writeBin(charToRaw(text), path)
    expect_identical(read_csv(path, skip = skip, header = FALSE), expected, info = skip)
    # rows keep counting from the first line
    bad <- paste0(dropped, "1\nx\n")
    expect_read_error(read_csv(text = bad, skip = skip, header = FALSE, col_types = "i"),
                      sprintf("Cannot parse row %.0f, column 1 (\"V1\") as integer: \"x\"",
                              skip + 2))
  }
  # a CR LF cut between two read slices is one line end
  first <- strrep("y", 262143)
  text <- paste0(first, "\r\n", "a\n1\n")
  expect_identical(read_csv(text = text, skip = 1), data.frame(a = 1L))
})

test_that("n_max reads at most that many data rows and checks nothing after them", {
  text <- lines("a,b", "1,x", "2,y", "3", "\"open")
  expect_identical(read_csv(text = text, n_max = 2), data.frame(a = 1:2, b = c("x", "y")))
  expect_identical(read_csv(text = text, n_max = 1, col_types = "dc"), data.frame(a = 1, b = "x"))
  df <- read_csv(text = text, n_max = 0)
  expect_identical(names(df), c("a", "b"))
  expect_identical(nrow(df), 0L)
  expect_identical(read_csv(text = lines("1,2", "3,4"), n_max = 0, header = FALSE),
                   data.frame(V1 = character(), V2 = character()))
  expect_read_error(read_csv(text = text, n_max = 3), "CSV row 4 has 1 field; expected 2")
  expect_identical(read_csv(text = abc, n_max = Inf), read_csv(text = abc))
  expect_identical(sniff_csv(text = text, n_max = 2)$nrow, 2L)
  expect_identical(read_csv(text = text, skip = 1, n_max = 1, header = FALSE),
                   data.frame(V1 = 1L, V2 = "x"))
  expect_read_error(read_csv(text = abc, n_max = NA), "'n_max' must be a whole number, 0 or more, or Inf")
  expect_read_error(read_csv(text = abc, n_max = -2), "'n_max' must be a whole number, 0 or more, or Inf")
})

test_that("comment lines are skipped like blank lines and still counted", {
  text <- lines("# made by hand", "a,b", "1,2", "#3,4", "\"#x\",5", "# the end, \"quoted")
  df <- read_csv(text = text, comment = "#")
  expect_identical(df, data.frame(a = c("1", "#x"), b = c(2L, 5L)))
  expect_read_error(read_csv(text = text, comment = "#", col_types = "ii"),
                    "Cannot parse row 5, column 1 (\"a\") as integer: \"#x\"")
  expect_identical(sniff_csv(text = text, comment = "#")$col_names, c("a", "b"))
  # with skip, and with the header detected after the comments
  expect_identical(read_csv(text = paste0("junk\n", text), skip = 1, comment = "#"), df)
  expect_identical(read_csv(text = lines("% c", "1,2"), comment = "%"), data.frame(V1 = 1L, V2 = 2L))
  expect_read_error(read_csv(text = abc, comment = "##"), "'comment' must be one ASCII character")
  expect_read_error(read_csv(text = abc, comment = ","), "'comment' may not be the delimiter")
  expect_read_error(read_csv(text = abc, comment = NA), "'comment' must be \"\" or a single character")
})

test_that("trim_ws removes spaces and tabs around cells, outside quotes", {
  text <- paste0("a , \tb\n 1 ,  \"x y\"  \n\t2,\" z \" \n \t \n  NA , \"q\"\"r\" \n")
  df <- read_csv(text = text, trim_ws = TRUE)
  expect_identical(df, data.frame(a = c(1L, 2L, NA), b = c("x y", " z ", "q\"r")))
  expect_identical(names(read_csv(text = lines("a , b", "1,2"))), c("a ", " b"))
  expect_read_error(read_csv(text = text), "CSV row 4 has 1 field; expected 2")
  expect_identical(sniff_csv(text = text, trim_ws = TRUE)$col_types, c("integer", "character"))
  expect_read_error(read_csv(text = abc, trim_ws = NA), "'trim_ws' must be TRUE or FALSE")
})

test_that("encoding: input in another encoding reads as UTF-8", {
  df <- data.frame(name = c("caf\u00e9", "\u00fcber", "na\u00efve"), n = 1:3)
  text <- write_csv_text(df)
  for (encoding in c("latin1", "windows-1252", "UTF-16LE", "UTF-16BE", "UTF-16")) {
    path <- tempfile()
    writeBin(iconv(text, "UTF-8", encoding, toRaw = TRUE)[[1]], path)
    got <- read_csv(path, encoding = encoding)
    expect_identical(got, df, info = encoding)
    expect_true(all(Encoding(got$name) == "UTF-8"), info = encoding)
    expect_identical(sniff_csv(path, encoding = encoding)$nrow, 3L, info = encoding)
  }
  # a byte-order mark announces UTF-16 and UTF-32 without being asked
  for (encoding in c("UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE")) {
    path <- tempfile()
    writeBin(iconv(paste0("\ufeff", text), "UTF-8", encoding, toRaw = TRUE)[[1]], path)
    expect_identical(read_csv(path), df, info = encoding)
  }
  euro <- tempfile()
  writeBin(as.raw(c(charToRaw("p\n"), 0x80, 0x0a)), euro)
  expect_identical(read_csv(euro, encoding = "windows-1252")$p, "\u20ac")
})

test_that("encoding: bytes not valid in the encoding are an error at their row and column", {
  path <- tempfile()
  writeBin(c(charToRaw("a,b\n1,x\n\n2,y"), as.raw(0xe9), charToRaw("z\n3,w\n")), path)
  msg <- "CSV contains bytes that are not valid US-ASCII at row 4, column 2 (\"b\")"
  expect_read_error(read_csv(path, encoding = "US-ASCII"), msg)
  expect_read_error(sniff_csv(path, encoding = "US-ASCII"), msg)
  expect_identical(read_csv(path, encoding = "US-ASCII", n_max = 1), data.frame(a = 1L, b = "x"))
  utf16 <- tempfile()
  writeBin(c(iconv("a,b\n1,", "UTF-8", "UTF-16LE", toRaw = TRUE)[[1]], as.raw(c(0x00, 0xd8)),
             iconv("x\n", "UTF-8", "UTF-16LE", toRaw = TRUE)[[1]]), utf16)
  expect_read_error(read_csv(utf16, encoding = "UTF-16LE"),
                    "CSV contains bytes that are not valid UTF-16LE at row 2, column 2 (\"b\")")
  expect_read_error(read_csv(path, encoding = "no-such-encoding"),
                    "'encoding' is \"no-such-encoding\", which iconv does not know; see iconvlist()")
  expect_read_error(read_csv(path, encoding = 1), "'encoding' must be the name of an encoding")
})

test_that("encoding: bad bytes are placed in the column the parser puts them in, quotes and all", {
  expect_read_error(read_csv(text = "a,b\n\"x,y\",caf\xFF\n", encoding = "ASCII"),
                    "CSV contains bytes that are not valid ASCII at row 2, column 2 (\"b\")")
  expect_read_error(read_csv(text = "a,b\n1,2\n\xFF,3\n", encoding = "ASCII"),
                    "CSV contains bytes that are not valid ASCII at row 3, column 1 (\"a\")")
})

test_that("delim = NULL chooses the delimiter that splits the first records evenly", {
  cases <- list(list(",", lines("a,b", "1,2")), list("\t", lines("a\tb", "1\t2")),
                list(";", lines("a;b", "1,5;2,5", "3;4")), list("|", lines("a|b|c", "1|2|3")),
                list(",", lines("a", "1")))
  for (case in cases) {
    # "1,5" under ";" is also suggested a decimal comma, which is tested apart.
    suppressWarnings(expect_identical(sniff_csv(text = case[[2]], delim = NULL)$delim, case[[1]]))
    suppressWarnings(expect_identical(read_csv(text = case[[2]], delim = NULL),
                                      read_csv(text = case[[2]], delim = case[[1]])))
  }
  expect_identical(sniff_csv(text = abc)$delim, ",")
  text <- lines("# x;y;z", "a;b", "1;2")
  expect_identical(sniff_csv(text = text, delim = NULL, comment = "#")$delim, ";")
})

test_that("one column that another delimiter would split is pointed out", {
  expect_warning(df <- read_csv(text = lines("a;b", "1;2")),
                 "read 1 column; the first rows split evenly on \";\": use delim = \";\"?",
                 fixed = TRUE)
  expect_identical(names(df), "a;b")
  expect_warning(read_csv(text = lines("a\tb", "1\t2")), "use delim = \"\\t\"?", fixed = TRUE)
  expect_silent(read_csv(text = lines("a", "1", "2")))
  expect_silent(read_csv(text = lines("a;b", "1;2"), delim = NULL))
})

test_that("a name or text quoted in a message is cut at 200 bytes, at a character boundary", {
  long <- strrep("n", 1000)
  msg <- tryCatch(read_csv(text = lines(long, "x"), col_types = "integer"), error = conditionMessage)
  expect_identical(msg, paste0("Cannot parse row 2, column 1 (\"", strrep("n", 200), "...\") as integer: \"x\""))
  wide <- paste0(strrep("n", 199), strrep("\u00e9", 10))
  msg <- tryCatch(read_csv(text = lines(wide, "\"open")), error = conditionMessage)
  expect_identical(msg, paste0("CSV row 2, column 1 (\"", strrep("n", 199),
                               "...\") opens a quote that is never closed"))
  # the routine itself cuts them too
  msg <- tryCatch(.Call(tolvar:::C_read_csv, NULL, lines(long, "x"), NA, ",", NULL, "integer"),
                  error = conditionMessage)
  expect_identical(nchar(msg), nchar("Cannot parse row 2, column 1 (\"...\") as integer: \"x\"") + 200L)
})

test_that("a name of exactly 200 bytes is quoted whole, one of 201 bytes is cut", {
  for (bytes in c(200, 201)) {
    name <- strrep("n", bytes)
    msg <- tryCatch(read_csv(text = lines(name, "x"), col_types = "integer"), error = conditionMessage)
    shown <- if (bytes == 200) name else paste0(strrep("n", 200), "...")
    expect_identical(msg, paste0("Cannot parse row 2, column 1 (\"", shown, "\") as integer: \"x\""))
  }
})

test_that("every argument of the wrong type, length or value is refused by name", {
  cases <- list(
    list(list(header = "yes"), "'header' must be TRUE, FALSE or NA"),
    list(list(delim = ";;"), "'delim' must be one ASCII character"),
    list(list(col_names = 1:3), "'col_names' must be NULL, TRUE, FALSE or a character vector of column names"),
    list(list(skip = "1"), "'skip' must be a whole number, 0 or more"),
    list(list(skip = c(1, 2)), "'skip' must be a whole number, 0 or more"),
    list(list(n_max = "all"), "'n_max' must be a whole number, 0 or more, or Inf"),
    list(list(comment = 1), "'comment' must be \"\" or a single character"),
    list(list(trim_ws = "no"), "'trim_ws' must be TRUE or FALSE"),
    list(list(encoding = c("latin1", "UTF-8")), "'encoding' must be the name of an encoding")
  )
  for (case in cases) {
    expect_read_error(do.call(read_csv, c(list(text = abc), case[[1]])), case[[2]])
  }
  expect_read_error(sniff_csv(text = abc, skip = NA), "'skip' must be a whole number, 0 or more")
})

test_that("no descriptor stays open after reads with options fail", {
  skip_without_proc_fd()
  path <- tempfile()
  writeBin(c(charToRaw("a,b\n1,"), as.raw(0xe9), charToRaw("\n")), path)
  before <- open_fd_count()
  for (i in 1:10) {
    try(read_csv(path, encoding = "US-ASCII"), silent = TRUE)
    try(read_csv(path, col_select = "zz"), silent = TRUE)
    try(read_csv(path, skip = 1, n_max = 1, delim = NULL, encoding = "latin1"), silent = TRUE)
  }
  expect_identical(open_fd_count(), before)
})

test_that("properties: col_select is subsetting, n_max is head, encodings agree", {
  set.seed(1216)
  for (round in 1:25) {
    frame <- random_frame(sample(0:20, 1), sample(1:5, 1))
    text <- write_csv_text(frame$df)
    full <- read_csv(text = text, na = "<NA>", col_types = frame$types)
    pick <- sample(seq_along(frame$types), sample(seq_along(frame$types), 1))
    expect_identical(read_csv(text = text, na = "<NA>", col_types = frame$types, col_select = pick),
                     full[pick])
    expect_identical(read_csv(text = text, na = "<NA>", col_types = frame$types,
                              col_select = names(full)[pick]), full[pick])
    k <- sample(0:nrow(full), 1)
    head_k <- full[seq_len(k), , drop = FALSE]
    rownames(head_k) <- NULL
    expect_identical(read_csv(text = text, na = "<NA>", col_types = frame$types, n_max = k), head_k)
    for (encoding in c("UTF-16LE", "UTF-16BE")) {
      path <- tempfile()
      writeBin(iconv(text, "UTF-8", encoding, toRaw = TRUE)[[1]], path)
      expect_identical(read_csv(path, na = "<NA>", col_types = frame$types, encoding = encoding),
                       full, info = encoding)
    }
    latin <- iconv(text, "UTF-8", "latin1", toRaw = TRUE)[[1]]
    if (!is.null(latin)) {
      path <- tempfile()
      writeBin(latin, path)
      expect_identical(read_csv(path, na = "<NA>", col_types = frame$types, encoding = "latin1"), full)
    }
  }
})
