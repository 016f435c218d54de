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

test_that("the mode chosen on this platform gives R's own bits where the modes differ", {
  # The self-test's probes and texts on which the ways of converting are
  # known to disagree: rounding twice, near and below the smallest normal
  # double, powers of ten around 1e22, long mantissas.
  texts <- c(
    "0.799012", "2.235263", "-0.685363", "1.358931", "3.141592653589793", "0.1",
    "1e-307", "1e-308", "123e-310", "1.5e-310", "4.9e-324", "1e22", "1e23", "1e27",
    "1.7976931348623157e308", "1e-23", "99999999999999999999", "11111111111111111111",
    "0.30000000000000004", "2.2250738585072014e-308", "-0", "1e400", "-1e-400"
  )
  got <- read_csv(text = paste0("x\n", paste(texts, collapse = "\n"), "\n"), col_types = "double")$x
  expect_true(same_bits(got, as.numeric(texts)), info = paste("mode", strtod_mode()))
})
