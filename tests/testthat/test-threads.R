# The thread count: its default, its checks, and results that do not depend on it.

test_that("tolvar_threads() is the option when set, else the processors, capped under check", {
  withr_option <- function(value, code) {
    old <- options(tolvar.threads = value)
    on.exit(options(old))
    code
  }
  expect_identical(withr_option(3, tolvar_threads()), 3L)
  expect_identical(withr_option(1L, tolvar_threads()), 1L)
  for (bad in list(0, -1, 1.5, NA, "2", c(1, 2), Inf)) {
    expect_error(withr_option(bad, tolvar_threads()),
                 "'tolvar.threads' option must be a whole number, 1 or more", fixed = TRUE)
  }

  old_option <- options(tolvar.threads = NULL)
  on.exit(options(old_option))
  old_env <- Sys.getenv("_R_CHECK_LIMIT_CORES_", unset = NA)
  on.exit(if (is.na(old_env)) Sys.unsetenv("_R_CHECK_LIMIT_CORES_")
          else Sys.setenv("_R_CHECK_LIMIT_CORES_" = old_env), add = TRUE)
  Sys.setenv("_R_CHECK_LIMIT_CORES_" = "false")
  processors <- tolvar_threads()
  expect_true(is.integer(processors) && length(processors) == 1 && processors >= 1)
  # never more than the machine has
  expect_lte(processors, max(1L, parallel::detectCores(), na.rm = TRUE))
  Sys.setenv("_R_CHECK_LIMIT_CORES_" = "TRUE")
  expect_identical(tolvar_threads(), min(processors, 2L))
})

test_that("threads must be one whole number, 1 or more, in read_csv and sniff_csv", {
  msg <- "'threads' must be a whole number, 1 or more"
  for (bad in list(0, -2, 2.5, NA, NA_integer_, "2", c(1, 2), integer(), Inf, TRUE)) {
    expect_error(read_csv(text = "a\n1\n", threads = bad), msg, fixed = TRUE)
    expect_error(sniff_csv(text = "a\n1\n", threads = bad), msg, fixed = TRUE)
  }
  expect_identical(read_csv(text = "a\n1\n", threads = 2L), data.frame(a = 1L))
  expect_identical(sniff_csv(text = "a\n1\n", threads = 2)$nrow, 1L)
  # threads is the last argument of both
  expect_identical(tail(names(formals(read_csv)), 1), "threads")
  expect_identical(tail(names(formals(sniff_csv)), 1), "threads")
})

test_that("the native reader refuses a thread count the R functions would not pass", {
  options <- function(threads) {
    list(header = NA, delim = ",", na = "NA", col_types = NULL, col_names = NULL,
         col_select = NULL, skip = 0, n_max = Inf, comment = "", trim_ws = FALSE,
         encoding = "UTF-8", sniff = FALSE, threads = threads)
  }
  for (bad in list(0, 1.5, NA_real_, NA_integer_, "1", c(1L, 2L), -1L)) {
    expect_error(.Call(tolvar:::C_read_csv_options, NULL, "a\n1\n", options(bad)),
                 "Option 'threads' has a value the reader cannot take", fixed = TRUE)
  }
  # a count beyond any machine reads all the same
  expect_identical(.Call(tolvar:::C_read_csv_options, NULL, "a\n1\n", options(1e6)),
                   data.frame(a = 1L))
})
