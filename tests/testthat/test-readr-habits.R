# Habits readr and fread users bring: col_names = TRUE / FALSE for the
# header, text as a vector of lines, negative positions in col_select.

abc_lines <- c("a,b,c", "1,x,2.5", "2,y,3.5")
abc_text <- paste0(paste(abc_lines, collapse = "\n"), "\n")

test_that("col_names = TRUE or FALSE says whether there is a header", {
  # arguments, expected result
  cases <- list(
    list(list(col_names = TRUE), data.frame(a = 1:2, b = c("x", "y"), c = c(2.5, 3.5))),
    list(list(col_names = FALSE),
         data.frame(V1 = c("a", "1", "2"), V2 = c("b", "x", "y"), V3 = c("c", "2.5", "3.5"))),
    list(list(col_names = TRUE, header = TRUE), read_csv(text = abc_text, header = TRUE)),
    list(list(col_names = FALSE, header = FALSE), read_csv(text = abc_text, header = FALSE))
  )
  for (case in cases) {
    expect_identical(do.call(read_csv, c(list(text = abc_text), case[[1]])), case[[2]],
                     info = deparse(case[[1]]))
  }
  # a first row of numbers is the header when col_names = TRUE says so
  expect_identical(names(read_csv(text = "1,2\n3,4\n", col_names = TRUE)), c("1", "2"))
  expect_error(read_csv(text = abc_text, col_names = TRUE, header = FALSE),
               "'col_names' is TRUE but 'header' is FALSE; give one of them", fixed = TRUE)
  expect_error(read_csv(text = abc_text, col_names = FALSE, header = TRUE),
               "'col_names' is FALSE but 'header' is TRUE; give one of them", fixed = TRUE)
  for (bad in list(NA, c(TRUE, FALSE), 1:3)) {
    expect_error(read_csv(text = abc_text, col_names = bad),
                 "'col_names' must be NULL, TRUE, FALSE or a character vector of column names",
                 fixed = TRUE)
  }
})

test_that("text may be a character vector of lines", {
  expect_identical(read_csv(text = abc_lines), read_csv(text = abc_text))
  expect_identical(sniff_csv(text = abc_lines), sniff_csv(text = abc_text))
  # a quoted field may span elements, as it spans lines
  expect_identical(read_csv(text = c("a,b", "\"x", "y\",1"))$a, "x\ny")
  expect_identical(read_csv(text = c("a", "1", "", "2"))$a, 1:2)
  # one element with its own line ends reads as before
  expect_identical(read_csv(text = "a\n1\n"), data.frame(a = 1L))
  for (bad in list(character(), c("a", NA), 1)) {
    expect_error(read_csv(text = bad),
                 "'text' must be a string, or a character vector of lines, without NA",
                 fixed = TRUE)
  }
})

test_that("col_select takes negative positions to leave columns out", {
  full <- read_csv(text = abc_text)
  # col_select, expected columns
  cases <- list(
    list(-2, c("a", "c")),
    list(-c(1, 3), "b"),
    list(c(-3, -1), "b"),
    list(-c(2, 2), c("a", "c")),
    list(-(1:3), character())
  )
  for (case in cases) {
    df <- read_csv(text = abc_text, col_select = case[[1]])
    expect_identical(names(df), case[[2]], info = deparse(case[[1]]))
    expect_identical(df, full[case[[2]]], info = deparse(case[[1]]))
  }
  # with col_types skipping another column, and left-out cells unchecked
  expect_identical(read_csv(text = "a,b,c\n1,x,2\n", col_select = -1, col_types = c(c = "skip")),
                   data.frame(b = "x"))
  expect_identical(read_csv(text = "a,b\nnot,1\n", col_select = -1, col_types = "ii"),
                   data.frame(b = 1L))
  expect_error(read_csv(text = abc_text, col_select = -5),
               "col_select has position -5, but the CSV has 3 columns", fixed = TRUE)
  message <- paste("'col_select' must be NULL, column names, or column positions, all positive",
                   "(the columns to read) or all negative (the columns to leave out)")
  for (bad in list(c(-1, 2), c(0, -1), -1.5)) {
    expect_error(read_csv(text = abc_text, col_select = bad), message, fixed = TRUE)
  }
})
