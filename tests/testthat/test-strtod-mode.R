# strtod_mode: query and set the conversion mode.

test_that("the mode chosen at load time is one of the self-test's", {
  expect_true(strtod_mode() %in% 0:3)
  expect_type(strtod_mode(), "integer")
  # On x86-64 R converts in x87 extended precision, which the fast extended
  # mode reproduces: choosing a slower mode there would mean that one of its
  # shortcuts broke a probe's bits.
  if (R.version$arch == "x86_64" && .Machine$sizeof.longdouble == 16)
    expect_identical(strtod_mode(), 1L)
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

test_that("every mode reads doubles in its own arithmetic", {
  old <- strtod_mode()
  on.exit(strtod_mode(old))
  # Texts that double arithmetic (modes 0 and 4) and x87 extended arithmetic
  # (modes 1 and 3) round to different doubles, so that a mode wired to the
  # other family's routine fails. Values are written with 17 significant
  # digits, which name each double exactly without going through R's parser.
  cases <- data.frame(
    text = c("0.799012", "-0.685363", "1e-307", "1e-23", "99999999999999999999",
             "1.7976931348623157e308", "1.2345678901234567e-300", "2.4703282292062328e-324",
             "Inf", "-3.25"),
    double = c("0.79901199999999994", "-0.68536300000000006", "9.9999999999999932e-308",
               "1.0000000000000001e-23", "1.0000000000000002e+20", "Inf",
               "1.2345678699502649e-300", "0", "Inf", "-3.25"),
    extended = c("0.79901200000000006", "-0.68536299999999994", "9.9999999999999991e-308",
                 "9.9999999999999996e-24", "1e+20", "1.7976931348623157e+308",
                 "1.2345678901234568e-300", "4.9406564584124654e-324", "Inf", "-3.25"),
    stringsAsFactors = FALSE
  )
  read_in_mode <- function(mode) {
    strtod_mode(mode)
    # Long whole numbers among the texts lose digits, as the warning says.
    suppressWarnings(read_csv(text = paste0("x\n", paste(cases$text, collapse = "\n"), "\n"))$x)
  }
  for (mode in c(0L, 4L)) {
    expect_identical(sprintf("%.17g", read_in_mode(mode)), cases$double, info = mode)
  }
  for (mode in c(1L, 3L)) {
    expect_identical(sprintf("%.17g", read_in_mode(mode)), cases$extended, info = mode)
  }
  # Mode 2 is R's own converter, whichever arithmetic it uses.
  expect_identical(read_in_mode(2L), as.numeric(cases$text))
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
  got <- suppressWarnings(read_csv(text = paste0("x\n", paste(texts, collapse = "\n"), "\n"),
                                   col_types = "double"))$x
  expect_true(same_bits(got, as.numeric(texts)), info = paste("mode", strtod_mode()))
})
