test_that("name_repair repairs empty and repeated names as documented", {
  text <- "id,,id,my id,\n1,2,3,4,5\n"
  cases <- list(
    unique = c("id", "V2", "id.1", "my id", "V5"),
    minimal = c("id", "", "id", "my id", ""),
    universal = make.names(c("id", "", "id", "my id", ""), unique = TRUE)
  )
  for (repair in names(cases)) {
    expect_identical(names(read_csv(text = text, name_repair = repair)), cases[[repair]],
                     info = repair)
    expect_identical(sniff_csv(text = text, name_repair = repair)$col_names, cases[[repair]],
                     info = repair)
  }
  # The default is "unique"; names without a problem are left alone.
  expect_identical(names(read_csv(text = text)), cases$unique)
  expect_identical(names(read_csv(text = "a,b\n1,2\n")), c("a", "b"))
})

test_that("names given by col_names are repaired, and chunks carry the repaired names", {
  frame <- read_csv(text = "1,2,3\n", col_names = c("x", "x", ""))
  expect_identical(names(frame), c("x", "x.1", "V3"))
  chunked <- read_csv_chunked(callback = chunk_rbind(), text = "a,a\n1,2\n3,4\n", chunk_size = 1)
  expect_identical(chunked, read_csv(text = "a,a\n1,2\n3,4\n"))
  expect_identical(names(chunked), c("a", "a.1"))
})

test_that("name_repair refuses other values by name", {
  for (bad in list("other", NA_character_, 1, c("unique", "minimal")))
    expect_error(read_csv(text = "a\n1\n", name_repair = bad), "'name_repair' must be one of")
  expect_error(sniff_csv(text = "a\n1\n", name_repair = "x"), "'name_repair' must be one of")
})
