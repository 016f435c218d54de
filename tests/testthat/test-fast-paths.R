# The reader's per-cell shortcuts (NA strings refused by length, ASCII text
# spared the byte check, each text column's table of recent strings) must
# give exactly what the plain rules give.

test_that("text columns with many repeated values come back cell for cell", {
  set.seed(6)
  pool <- c("", "a", "ab", "Zürich", "München", "x,y", "q\"q",
            sprintf("value-%04d", 1:3000), strrep("long text ", 1:40))
  n <- 20000
  col1 <- sample(pool, n, replace = TRUE)
  col2 <- sample(pool[1:20], n, replace = TRUE)
  col2[sample(n, 500)] <- NA
  text <- write_cells(list(csv_quote(col1), ifelse(is.na(col2), NA, csv_quote(col2))),
                      c("a", "b"), na = "NA")
  df <- read_csv(text = text, na = "NA")
  expect_identical(df$a, col1)
  expect_identical(df$b, col2)
  expect_true(all(Encoding(df$a[df$a %in% c("Zürich", "München")]) == "UTF-8"))
})

test_that("NA strings match by length and bytes, whatever other lengths occur", {
  na <- c("", "N/A", strrep("n", 70), "-")
  cells <- c("", "N/A", "N/B", strrep("n", 70), strrep("n", 69), "-", "--", "NA", "1")
  df <- read_csv(text = lines("x,k", paste0(cells, ",0")), na = na, col_types = "character")
  expect_identical(df$x, c(NA, NA, "N/B", NA, strrep("n", 69), NA, "--", "NA", "1"))
  df <- read_csv(text = lines("x,k", "1,0", paste0(strrep("n", 70), ",0"), ",0", "2,0"), na = na)
  expect_identical(df$x, c(1L, NA, NA, 2L))
})

test_that("text cells with NUL or bad UTF-8 are caught wherever the bytes sit", {
  # Every place within and around an 8-byte word, in inferred and given columns.
  for (at in 1:17) {
    for (bad in list(as.raw(0), as.raw(0xff), as.raw(c(0xc3)))) {
      cell <- rep(charToRaw("a"), 17)
      cell[at] <- bad[1]
      bytes <- c(charToRaw("h\nabc\n"), cell, charToRaw("\n"))
      path <- tempfile(fileext = ".csv")
      writeBin(bytes, path)
      expect_error(read_csv(path), "CSV contains (an embedded NUL|invalid UTF-8) at row 3, column 1")
      expect_error(read_csv(path, col_types = "character"),
                   "CSV contains (an embedded NUL|invalid UTF-8) at row 3, column 1")
    }
  }
})
