# strtod_mode: query and set the conversion mode.

test_that("the mode chosen at load time is one of the self-test's", {
  expect_true(strtod_mode() %in% 0:3)
  expect_type(strtod_mode(), "integer")
})

test_that("setting returns the previous mode and accepts whole doubles", {
  old <- strtod_mode()
  on.exit(strtod_mode(old))
  expect_identical(strtod_mode(4L), old)
  expect_identical(strtod_mode(), 4L)
  expect_identical(strtod_mode(2), 4L)
  expect_identical(strtod_mode(), 2L)
  expect_identical(strtod_mode(old), 2L)
})

test_that("anything else is refused and leaves the mode alone", {
  old <- strtod_mode()
  msg <- "'mode' must be a single integer from 0 to 4"
  for (bad in list(5L, -1L, NA_integer_, NA_real_, 2.5, 5, -1, "2", 1:2, c(1, 2), TRUE, integer())) {
    expect_error(strtod_mode(bad), msg, fixed = TRUE)
  }
  expect_identical(strtod_mode(), old)
  # the routine itself takes integers only
  expect_error(.Call(tolvar:::C_strtod_mode, 2), msg, fixed = TRUE)
})

test_that("every mode reads doubles", {
  old <- strtod_mode()
  on.exit(strtod_mode(old))
  texts <- c("0.5", "2.5", "1e22", "-3.25", "Inf", "123456.75")
  for (mode in 0:4) {
    strtod_mode(mode)
    df <- read_csv(text = paste0("x\n", paste(texts, collapse = "\n"), "\n"))
    expect_identical(df$x, as.numeric(texts), info = mode)
  }
})
