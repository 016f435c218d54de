# The quote character and backslash escapes of read_csv() and sniff_csv():
# what each reads, what each refuses, and how they meet the other options.

expect_read_error <- function(expr, message) expect_error(expr, message, fixed = TRUE)

test_that("quote and escape_backslash: a table of inputs and what they read", {
  bs <- "\\"
  cases <- list(
    # The default, given or not: double quotes, backslashes are data.
    list(lines("a,b", '"x,y","C:\\data"'), list(), data.frame(a = "x,y", b = "C:\\data")),
    list(lines("a,b", '"x,y","C:\\data"'), list(quote = '"'), data.frame(a = "x,y", b = "C:\\data")),
    # Single quotes: doubled inside, double quotes are data.
    list(lines("a,b", "'x,y','it''s \"so\"'"), list(quote = "'"),
         data.frame(a = "x,y", b = "it's \"so\"")),
    # Another quote character.
    list(lines("a;b", "|x;y|;|1|"), list(quote = "|", delim = ";"),
         data.frame(a = "x;y", b = 1L)),
    # No quoting: every byte is data.
    list(lines("a,b", '"x",12"'), list(quote = ""), data.frame(a = '"x"', b = '12"')),
    # Escapes inside quotes; outside quotes a backslash is data.
    list(lines("a,b", '"say \\"hi\\"\\n\\tok",x\\y', '"\\\\",\\'),
         list(escape_backslash = TRUE),
         data.frame(a = c("say \"hi\"\n\tok", bs), b = c("x\\y", bs))),
    list(lines("a", '"x\\r\\ny"""'), list(escape_backslash = TRUE),
         data.frame(a = "x\r\ny\"")),
    list(lines("a,b", "'it\\'s','\\\"'"), list(quote = "'", escape_backslash = TRUE),
         data.frame(a = "it's", b = "\"")),
    # An escaped quote does not close the field: the delimiter after it is data.
    list(lines("a,b", '"x\\",y",1'), list(escape_backslash = TRUE),
         data.frame(a = "x\",y", b = 1L)),
    # Without escapes the same field closes at the escaped quote.
    list(lines("a,b", '"x\\",y'), list(), data.frame(a = "x\\", b = "y")),
    # Escapes only act with a quote character.
    list(lines("a", "x\\q"), list(quote = "", escape_backslash = TRUE), data.frame(a = "x\\q"))
  )
  for (case in cases) {
    args <- c(list(text = case[[1]]), case[[2]])
    expect_identical(do.call(read_csv, args), case[[3]], info = case[[1]])
    sniffed <- do.call(sniff_csv, args)
    expect_identical(sniffed$ncol, ncol(case[[3]]), info = case[[1]])
    expect_identical(sniffed$nrow, nrow(case[[3]]), info = case[[1]])
  }
})

test_that("values written with escapes or doubled quotes read back as they were", {
  set.seed(18)
  pieces <- c("a", "b", " ", ",", "\"", "'", "\\", "\n", "\r\n", "\t", "é", "")
  values <- vapply(1:300, function(i) paste(sample(pieces, sample(0:12, 1), TRUE), collapse = ""), "")
  escape <- function(x, quote) {
    x <- gsub("\\", "\\\\", x, fixed = TRUE)
    x <- gsub(quote, paste0("\\", quote), x, fixed = TRUE)
    x <- gsub("\n", "\\n", x, fixed = TRUE)
    gsub("\t", "\\t", x, fixed = TRUE)
  }
  double <- function(x, quote) gsub(quote, strrep(quote, 2), x, fixed = TRUE)
  expected <- data.frame(id = seq_along(values), v = values)
  for (quote in c("\"", "'")) {
    for (writer in list(escape, double)) {
      body <- paste0(seq_along(values), ",", quote, writer(values, quote), quote)
      text <- paste0(paste(c("id,v", body), collapse = "\r\n"), "\r\n")
      got <- read_csv(text = text, quote = quote, na = NULL,
                      escape_backslash = identical(writer, escape))
      expect_identical(got, expected)
    }
  }
})

test_that("quote and escape_backslash meet the other options", {
  # trim_ws: a field that spaces kept from being seen as quoted is unquoted
  # and unescaped all the same.
  expect_identical(read_csv(text = lines("a,b", "1 , 'x\\'y' "), quote = "'",
                            escape_backslash = TRUE, trim_ws = TRUE),
                   data.frame(a = 1L, b = "x'y"))
  # The header is detected from unquoted fields, whatever the quote.
  expect_identical(sniff_csv(text = lines("'1','2'", "3,4"), quote = "'")$header, TRUE)
  expect_identical(sniff_csv(text = lines("'1',2", "3,4"), quote = "'")$header, FALSE)
  # delim = NULL passes over a candidate that is the quote.
  expect_identical(sniff_csv(text = lines("a;b", "|x;y|;1", "|z|;2"), quote = "|",
                             delim = NULL)$delim, ";")
  expect_identical(read_csv(text = lines("a|b", "'1|2'|3"), quote = "'", delim = NULL),
                   data.frame(a = "1|2", b = 3L))
  # Types, NA matching, and the columns given.
  expect_identical(read_csv(text = lines("a,b", "'1','NA'", "'2',x"), quote = "'",
                            col_types = c("integer", "character")),
                   data.frame(a = 1:2, b = c(NA, "x")))
  # A file, and compressed data, read with the same options.
  path <- csv_file(lines("a,b", "'x\\ty',1"))
  on.exit(unlink(path))
  expect_identical(read_csv(path, quote = "'", escape_backslash = TRUE),
                   data.frame(a = "x\ty", b = 1L))
  gz <- tempfile(fileext = ".gz")
  on.exit(unlink(gz), add = TRUE)
  con <- gzfile(gz, "wb")
  writeBin(charToRaw(lines("a,b", "'x\\ty',1")), con)
  close(con)
  expect_identical(read_csv(gz, quote = "'", escape_backslash = TRUE),
                   data.frame(a = "x\ty", b = 1L))
})

test_that("several inputs and chunks are quoted alike", {
  a <- csv_file(lines("x,y", "1,'p,q'"))
  b <- csv_file(lines("x,y", "2,'r\\s'"))
  on.exit(unlink(c(a, b)))
  expect_identical(read_csv(c(a, b), quote = "'"), data.frame(x = 1:2, y = c("p,q", "r\\s")))
  expect_read_error(read_csv(c(a, b), quote = "'", escape_backslash = TRUE),
                    sprintf('"%s": CSV row 2, column 2 ("y") holds a backslash', b))
  chunks <- list()
  read_csv_chunked(a, function(chunk, pos) chunks[[length(chunks) + 1]] <<- chunk,
                   chunk_size = 1, quote = "'")
  expect_identical(chunks, list(data.frame(x = 1L, y = "p,q")))
})

test_that("a backslash that escapes nothing is an error naming the row and the column", {
  escapes <- "the escapes \\\" \\\\ \\n \\t \\r"
  expect_read_error(read_csv(text = lines("a,b", '1,"C:\\data"'), escape_backslash = TRUE),
                    paste('CSV row 2, column 2 ("b") holds a backslash that is not one of', escapes))
  # Row numbers count rows, not lines: the quoted line break is inside row 2.
  expect_read_error(read_csv(text = lines("a,b", '1,"x\ny"', '2,"\\q"'), escape_backslash = TRUE),
                    paste('CSV row 3, column 2 ("b") holds a backslash that is not one of', escapes))
  # In the header, before there are names; after trimming; with single quotes.
  expect_read_error(read_csv(text = lines('"a\\b",c', "1,2"), escape_backslash = TRUE),
                    paste("CSV row 1, column 1 holds a backslash that is not one of", escapes))
  expect_read_error(read_csv(text = lines("a,b", '1, "\\x" '), escape_backslash = TRUE,
                             trim_ws = TRUE),
                    paste('CSV row 2, column 2 ("b") holds a backslash that is not one of', escapes))
  expect_read_error(read_csv(text = lines("a", "'\\x'"), quote = "'", escape_backslash = TRUE),
                    paste("CSV row 2, column 1 (\"a\") holds a backslash that is not one of",
                          "the escapes \\' \\\" \\\\ \\n \\t \\r"))
  expect_read_error(sniff_csv(text = lines("a", '"\\x"'), escape_backslash = TRUE),
                    "CSV row 2, column 1 (\"a\") holds a backslash")
})

test_that("quote and escape_backslash refuse bad values by name", {
  text <- lines("a,b", "1,2")
  cases <- list(
    list(list(quote = "ab"), "'quote' must be one character or \"\", not \"ab\""),
    list(list(quote = NA_character_), "'quote' must be \"\" or a single character"),
    list(list(quote = c("'", "\"")), "'quote' must be \"\" or a single character"),
    list(list(quote = 1), "'quote' must be \"\" or a single character"),
    list(list(quote = "\u00e9"), "'quote' must be an ASCII character"),
    list(list(quote = "q"), "'quote' may not be a letter or a digit, as \"q\" is"),
    list(list(quote = "7"), "'quote' may not be a letter or a digit, as \"7\" is"),
    list(list(quote = ","), "'quote' may not be the delimiter"),
    list(list(quote = ";", delim = ";"), "'quote' may not be the delimiter"),
    list(list(quote = "\n"), "'quote' may not be a newline or a carriage return"),
    list(list(quote = "\r"), "'quote' may not be a newline or a carriage return"),
    list(list(quote = "#", comment = "#"), "'quote' may not be the comment character"),
    list(list(quote = ",", delim = NULL), "'quote' may not be \",\" when 'delim' is NULL"),
    list(list(escape_backslash = NA), "'escape_backslash' must be TRUE or FALSE"),
    list(list(escape_backslash = "yes"), "'escape_backslash' must be TRUE or FALSE"),
    list(list(quote = "\\", escape_backslash = TRUE),
         "'escape_backslash' may not be TRUE when the quote or the delimiter is a backslash"),
    list(list(delim = "\\", escape_backslash = TRUE),
         "'escape_backslash' may not be TRUE when the quote or the delimiter is a backslash")
  )
  for (case in cases) {
    expect_read_error(do.call(read_csv, c(list(text = text), case[[1]])), case[[2]])
    expect_read_error(do.call(sniff_csv, c(list(text = text), case[[1]])), case[[2]])
  }
  # A backslash may quote when it escapes nothing.
  expect_identical(read_csv(text = lines("a", "\\x,y\\"), quote = "\\"), data.frame(a = "x,y"))
})
