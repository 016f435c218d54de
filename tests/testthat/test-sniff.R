# sniff_csv: the description of an input, with the delimiter it used.

sniff_result <- function(header, ncol, nrow, col_names, col_types, delim = ",") {
  list(header = header, ncol = ncol, nrow = nrow, col_names = col_names, col_types = col_types,
       delim = delim)
}

test_that("shape, names and inferred types", {
  expect_identical(sniff_csv(text = lines("a,b", "1,x")),
                   sniff_result(TRUE, 2L, 1L, c("a", "b"), c("integer", "character")))
  expect_identical(sniff_csv(text = lines("1,b", "2,c")),
                   sniff_result(FALSE, 2L, 2L, c("V1", "V2"), c("integer", "character")))
  expect_identical(sniff_csv(text = lines("l,d,n", "TRUE,1.5,NA", "", "false,2,")),
                   sniff_result(TRUE, 3L, 2L, c("l", "d", "n"), c("logical", "double", "character")))
  expect_identical(sniff_csv(text = "a,b\n"),
                   sniff_result(TRUE, 2L, 0L, c("a", "b"), c("character", "character")))
  expect_identical(sniff_csv(tolvar_example("example.csv")),
                   sniff_result(TRUE, 4L, 3L, c("id", "name", "score", "passed"),
                                c("integer", "character", "double", "logical")))
})

test_that("empty inputs", {
  empty <- sniff_result(FALSE, 0L, 0L, character(), character())
  for (text in c("", "\n", "\n\n", "\r\n")) {
    expect_identical(sniff_csv(text = text), empty, info = encodeString(text))
  }
})

test_that("the NA strings decide which cells are skipped", {
  expect_identical(sniff_csv(text = lines("a", "1", "-"))$col_types, "character")
  expect_identical(sniff_csv(text = lines("a", "1", "-"), na = "-")$col_types, "integer")
  expect_identical(sniff_csv(text = lines("a", "1", "\"\""), na = NULL)$col_types, "character")
  expect_identical(sniff_csv(text = lines("a", "1", "\"\""))$col_types, "integer")
})

test_that("sniff and read agree on types and shape", {
  text <- lines("a,b,c,d", "1,1.5,TRUE,x", "2,NA,false,", "3,-Inf,NA,z")
  s <- sniff_csv(text = text)
  df <- read_csv(text = text)
  expect_identical(s$col_names, names(df))
  expect_identical(s$nrow, nrow(df))
  expect_identical(s$col_types, unname(vapply(df, typeof, "")))
})
