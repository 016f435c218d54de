# Every data error, with its exact message.

expect_read_error <- function(text, message, ...) {
  expect_error(read_csv(text = text, ...), message, fixed = TRUE)
}

test_that("rows of the wrong width", {
  expect_read_error(lines("a,b", "1"), "CSV row 2 has 1 field; expected 2")
  expect_read_error(lines("a", "1,2"), "CSV row 2 has 2 fields; expected 1")
  expect_read_error(lines("a,b", "1"), "CSV row 2 has 1 field; expected 2", header = TRUE)
  expect_read_error(lines("1,2", "3,4", "5,6,7"), "CSV row 3 has 3 fields; expected 2")
  # blank rows keep their numbers
  expect_read_error("\n\na,b\n\n1,2,3\n", "CSV row 5 has 3 fields; expected 2")
  expect_error(sniff_csv(text = lines("a,b", "1")), "CSV row 2 has 1 field; expected 2", fixed = TRUE)
})

test_that("too many columns", {
  msg <- "CSV exceeds tolvar's maximum of 65536 columns"
  expect_read_error(paste0(paste(rep("a", 65537), collapse = ","), "\n"), msg)
  expect_read_error(paste0(paste(rep("a", 70000), collapse = ","), "\n"), msg)
  expect_read_error(paste0("a\n", paste(rep("1", 65537), collapse = ","), "\n"), msg)
})

test_that("records longer than the parser's buffer", {
  msg <- "CSV row 2 exceeds tolvar's maximum record size of 8388607 bytes"
  expect_read_error(paste0("a\n", strrep("x", 8388608), "\n1\n"), msg)
  expect_read_error(paste0("a\n", strrep("x", 9000000)), msg)
  expect_read_error(paste0("a\n\"", strrep("x", 8388608), "\"\n"), msg)
})

test_that("col_types of the wrong length", {
  expect_read_error(lines("a,b", "1,2"), "col_types has length 3 but the CSV has 2 columns",
                    col_types = c("integer", "integer", "integer"))
  expect_read_error(lines("a,b", "1,2"), "col_types has length 0 but the CSV has 2 columns",
                    col_types = character())
})

test_that("values that do not fit their given type", {
  expect_read_error(lines("x", "12", "ab"),
                    "Cannot parse row 3, column 1 (\"x\") as integer: \"ab\"",
                    col_types = "integer")
  expect_read_error(lines("x", "12", "ab"),
                    "Cannot parse row 3, column 1 (\"x\") as integer: \"ab\"",
                    col_types = "integer", header = TRUE)
  expect_read_error(lines("1,2", "3,1.5"),
                    "Cannot parse row 2, column 2 (\"V2\") as integer: \"1.5\"",
                    col_types = "integer")
  expect_read_error(lines("a,b", "1,1e"),
                    "Cannot parse row 2, column 2 (\"b\") as double: \"1e\"",
                    col_types = "double")
  expect_read_error(lines("a", "T"),
                    "Cannot parse row 2, column 1 (\"a\") as logical: \"T\"",
                    col_types = "logical")
  # the empty string is no number when it is not an NA string
  expect_read_error(lines("a,b", ",1"),
                    "Cannot parse row 2, column 1 (\"a\") as double: \"\"",
                    col_types = "double", na = "NA")
  expect_read_error(lines("a", "2147483648"),
                    "Cannot parse row 2, column 1 (\"a\") as integer: \"2147483648\"",
                    col_types = "integer")
})

test_that("value excerpts are cut at 40 bytes and keep to one line", {
  cell <- strrep("abcdefghij", 5)
  expect_read_error(lines("a", cell),
                    paste0("Cannot parse row 2, column 1 (\"a\") as integer: \"",
                           substr(cell, 1, 40), "...\""),
                    col_types = "integer")
  expect_read_error(lines("a", strrep("x", 40)),
                    paste0("Cannot parse row 2, column 1 (\"a\") as integer: \"",
                           strrep("x", 40), "\""),
                    col_types = "integer")
  expect_read_error("a\n\"x\ty\nz\r\n1\"\n",
                    "Cannot parse row 2, column 1 (\"a\") as double: \"x y z  1\"",
                    col_types = "double")
})

test_that("value excerpts are cut between characters, never inside one", {
  # "a" then two-, three- and four-byte characters, so that byte 40 falls
  # at every place of a character in turn
  cases <- list(c("a", strrep("\u00e9", 30)), c("ab", strrep("\u00e9", 30)),
                c("a", strrep("\u20ac", 20)), c("ab", strrep("\u20ac", 20)),
                c("abc", strrep("\u20ac", 20)), c("a", strrep("\U0001F600", 15)),
                c("ab", strrep("\U0001F600", 15)), c("abc", strrep("\U0001F600", 15)))
  for (parts in cases) {
    cell <- paste0(parts, collapse = "")
    message <- tryCatch(read_csv(text = lines("x", cell), col_types = "integer"),
                        error = conditionMessage)
    excerpt <- sub("^.*as integer: \"(.*)\"$", "\\1", message)
    expect_true(validUTF8(excerpt), info = cell)
    expect_true(endsWith(excerpt, "..."), info = cell)
    shown <- sub("\\.\\.\\.$", "", excerpt)
    expect_true(startsWith(cell, shown), info = cell)
    expect_lte(nchar(shown, "bytes"), 40)
    expect_gt(nchar(shown, "bytes"), 36)
  }
})

test_that("invalid UTF-8 and NUL bytes in text cells", {
  nul_file <- function(bytes) {
    path <- tempfile(fileext = ".csv")
    writeBin(bytes, path)
    path
  }
  ab <- charToRaw("a,b\n1,")
  nul_cell <- nul_file(c(ab, charToRaw("x"), as.raw(0), charToRaw("y\n")))
  expect_error(read_csv(nul_cell),
               "CSV contains an embedded NUL at row 2, column 2 (\"b\")", fixed = TRUE)
  bad_cell <- nul_file(c(ab, as.raw(c(0xC3, 0x28)), charToRaw("\n")))
  expect_error(read_csv(bad_cell),
               "CSV contains invalid UTF-8 at row 2, column 2 (\"b\")", fixed = TRUE)
  expect_error(sniff_csv(bad_cell),
               "CSV contains invalid UTF-8 at row 2, column 2 (\"b\")", fixed = TRUE)
  # a header cell names no column
  bad_header <- nul_file(c(charToRaw("a,b"), as.raw(0), charToRaw("\n1,2\n")))
  expect_error(read_csv(bad_header),
               "CSV contains an embedded NUL at row 1, column 2", fixed = TRUE)
  bad_header <- nul_file(c(charToRaw("a,"), as.raw(0xFF), charToRaw("\n1,2\n")))
  expect_error(read_csv(bad_header, header = TRUE),
               "CSV contains invalid UTF-8 at row 1, column 2", fixed = TRUE)
  # checked before the type error of a given type
  bad_int <- nul_file(c(charToRaw("a\n"), as.raw(0xFF), charToRaw("\n")))
  expect_error(read_csv(bad_int, col_types = "integer"),
               "CSV contains invalid UTF-8 at row 2, column 1 (\"a\")", fixed = TRUE)
  # inferred columns are checked from the cell that makes them text
  late <- nul_file(c(charToRaw("a\n1\n2\nx"), as.raw(0xFF), charToRaw("\n")))
  expect_error(read_csv(late), "CSV contains invalid UTF-8 at row 4, column 1 (\"a\")", fixed = TRUE)
  # a generated name is used for a data row without a header
  noheader <- nul_file(c(charToRaw("1,x"), as.raw(0xFF), charToRaw("\n")))
  expect_error(read_csv(noheader), "CSV contains invalid UTF-8 at row 1, column 2 (\"V2\")", fixed = TRUE)
  # malformed UTF-8 classes
  for (bytes in list(c(0xC0, 0x80), c(0xED, 0xA0, 0x80), c(0xF4, 0x90, 0x80, 0x80), c(0xE2, 0x82))) {
    path <- nul_file(c(charToRaw("a\n"), as.raw(bytes), charToRaw("\n")))
    expect_error(read_csv(path), "CSV contains invalid UTF-8 at row 2, column 1 (\"a\")", fixed = TRUE)
  }
})

test_that("quotes left open at the end of the input", {
  expect_read_error("a,b\n1,\"x\n", "CSV row 2, column 2 (\"b\") opens a quote that is never closed")
  expect_read_error("\"abc", "CSV row 1, column 1 opens a quote that is never closed")
  expect_read_error("a,b\n1,2\n3,\"x\ny\n", "CSV row 3, column 2 (\"b\") opens a quote that is never closed")
  expect_error(sniff_csv(text = "a,b\n1,\"x\n"),
               "CSV row 2, column 2 (\"b\") opens a quote that is never closed", fixed = TRUE)
})

test_that("errors leave the reader usable", {
  expect_read_error(lines("a,b", "1"), "CSV row 2 has 1 field; expected 2")
  expect_identical(read_csv(text = lines("a,b", "1,2")), data.frame(a = 1L, b = 2L))
})
