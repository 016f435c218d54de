# Text input holds the same bytes as a file would: invalid UTF-8 in a string
# of the session's encoding must be reported, not turned into escapes.

test_that("invalid UTF-8 in text of the session's encoding is an error, as in a file", {
  skip_if_not(isTRUE(l10n_info()[["UTF-8"]]), "needs a UTF-8 session")
  bytes <- as.raw(c(0x61, 0x2c, 0x62, 0x0a, 0x31, 0x2c, 0xff, 0x0a))
  text <- rawToChar(bytes)
  expect_identical(Encoding(text), "unknown")
  message <- "CSV contains invalid UTF-8 at row 2, column 2 (\"b\")"
  expect_error(read_csv(text = text), message, fixed = TRUE)
  expect_error(sniff_csv(text = text), message, fixed = TRUE)
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  writeBin(bytes, path)
  expect_error(read_csv(path), message, fixed = TRUE)
})

test_that("valid text of the session's encoding and latin1 text read as before", {
  expect_identical(read_csv(text = "a\n\u00e9\n")$a, "\u00e9")
  latin1 <- iconv("a\n\u00e9t\u00e9\n", "UTF-8", "latin1")
  expect_identical(Encoding(latin1), "latin1")
  expect_identical(read_csv(text = latin1)$a, "\u00e9t\u00e9")
  na <- rawToChar(as.raw(c(0x2d)))
  expect_identical(read_csv(text = "a\n-\n1\n", na = na)$a, c(NA, 1L))
})
