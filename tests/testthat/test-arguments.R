# Checks of the routines' arguments, in the order the routines make them.

read_call <- function(file = NULL, text = NULL, header = NA, delimiter = ",",
                      na = NULL, col_types = NULL) {
  .Call(tolvar:::C_read_csv, file, text, header, delimiter, na, col_types)
}

test_that("header must be a single logical, checked before anything else", {
  msg <- "'header' must be TRUE, FALSE or NA"
  expect_error(read_call(text = "a\n", header = c(TRUE, FALSE)), msg, fixed = TRUE)
  expect_error(read_call(text = "a\n", header = 1L), msg, fixed = TRUE)
  expect_error(read_call(text = "a\n", header = logical()), msg, fixed = TRUE)
  expect_error(read_call(text = "a\n", header = "TRUE"), msg, fixed = TRUE)
  # even with neither file nor text
  expect_error(read_call(header = c(NA, NA)), msg, fixed = TRUE)
  expect_error(read_csv(header = 1L), msg, fixed = TRUE)
})

test_that("exactly one of file and text", {
  msg <- "Supply exactly one of 'file' and 'text'"
  expect_error(read_csv(), msg, fixed = TRUE)
  expect_error(read_csv(file = "x.csv", text = "a\n"), msg, fixed = TRUE)
  expect_error(sniff_csv(), msg, fixed = TRUE)
  expect_error(sniff_csv(file = "x.csv", text = "a\n"), msg, fixed = TRUE)
})

test_that("file and text must be single non-missing strings", {
  file_msg <- "'file' must be a single non-missing file path"
  text_msg <- "'text' must be a string, or a character vector of lines, without NA"
  expect_error(read_csv(file = NA_character_), file_msg, fixed = TRUE)
  # several paths are several inputs, each of which must exist
  expect_error(read_csv(file = c("a", "b")), "'file' does not exist: a", fixed = TRUE)
  expect_error(read_csv(file = 1), file_msg, fixed = TRUE)
  expect_error(read_csv(text = character()), text_msg, fixed = TRUE)
  expect_error(read_csv(text = NA_character_), text_msg, fixed = TRUE)
  expect_error(read_csv(text = 1), text_msg, fixed = TRUE)
})

test_that("delimiter checks, in order", {
  single <- "'delimiter' must be a single character"
  ascii <- "'delimiter' must be a single ASCII byte"
  reserved <- "'delimiter' may not be a newline, carriage return, form feed or quote"
  cases <- list(list(c(",", ";"), single), list(NA_character_, single), list(1, single),
                list("", ascii), list(",,", ascii), list("\u00e9", ascii))
  for (d in c("\n", "\r", "\f", "\"")) cases[[length(cases) + 1]] <- list(d, reserved)
  for (case in cases) {
    expect_error(read_call(text = "a\n", delimiter = case[[1]]), case[[2]], fixed = TRUE)
    # read_csv names its own argument, in plain words
    r_message <- c("'delim' must be a single character", "'delim' must be one ASCII character",
                   "'delim' may not be a newline, carriage return, form feed or quote")
    expect_error(read_csv(text = "a\n", delim = case[[1]]),
                 r_message[match(case[[2]], c(single, ascii, reserved))], fixed = TRUE)
  }
  for (d in c("\t", ";", "|", " ", "\001", "\177")) {
    df <- read_csv(text = paste0("a", d, "b\n1", d, "2\n"), delim = d)
    expect_identical(names(df), c("a", "b"))
    expect_identical(read_call(text = paste0("a", d, "b\n1", d, "2\n"), delimiter = d), df)
  }
})

test_that("na and col_types types are checked before the delimiter's byte", {
  expect_error(read_call(text = "a\n", delimiter = "ab", na = 1),
               "'na' must be a character vector or NULL", fixed = TRUE)
  expect_error(read_call(text = "a\n", delimiter = "ab", col_types = 1L),
               "'col_types' must be a character vector or NULL", fixed = TRUE)
  expect_error(read_csv(text = "a\n", delim = "ab", na = 1),
               "'na' must be a character vector or NULL", fixed = TRUE)
  expect_error(read_csv(text = "a\n", delim = "ab", col_types = 1L),
               "'col_types' must be NULL, a character vector of column types or a named list",
               fixed = TRUE)
  expect_error(read_csv(text = "a\n", na = list("")),
               "'na' must be a character vector or NULL", fixed = TRUE)
})

test_that("an NA inside na is refused after every other check", {
  msg <- "'na' may not contain NA"
  expect_error(read_csv(text = "a\n", na = c("", NA)), msg, fixed = TRUE)
  expect_error(read_call(text = "a\n", na = c("", NA)), msg, fixed = TRUE)
  expect_error(read_call(text = "a\n", na = c("", NA), delimiter = "\n"),
               "'delimiter' may not be a newline, carriage return, form feed or quote",
               fixed = TRUE)
  expect_error(read_csv(text = "a\n", na = c("", NA), delim = "\n"),
               "'delim' may not be a newline, carriage return, form feed or quote",
               fixed = TRUE)
  expect_error(sniff_csv(text = "a\n", na = NA_character_), msg, fixed = TRUE)
})

test_that("the sniff routine checks its arguments the same way", {
  sniff_call <- function(file = NULL, text = NULL, delimiter = ",", na = NULL) {
    .Call(tolvar:::C_sniff_csv, file, text, delimiter, na)
  }
  expect_error(sniff_call(), "Supply exactly one of 'file' and 'text'", fixed = TRUE)
  expect_error(sniff_call(text = "a\n", delimiter = "\""),
               "'delimiter' may not be a newline, carriage return, form feed or quote",
               fixed = TRUE)
  expect_identical(sniff_call(text = "a\n")$col_names, "a")
})

test_that("na = NULL and an empty na mean no NA strings", {
  df <- read_csv(text = "a,b\nNA,\n1,x\n", na = NULL)
  expect_identical(df$a, c("NA", "1"))
  expect_identical(df$b, c("", "x"))
  expect_identical(read_csv(text = "a,b\nNA,\n1,x\n", na = character()), df)
})

test_that("file paths are expanded", {
  skip_on_os("windows")
  # A fresh R with its own home, so that no file is written to the real one.
  home <- tempfile()
  dir.create(home)
  writeLines(c("a", "1"), file.path(home, "x.csv"))
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "library(tolvar)",
    "df <- read_csv('~/x.csv')",
    "cat(identical(df, data.frame(a = 1L)), sniff_csv('~/x.csv')$nrow)"
  ), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)), stdout = TRUE,
                 env = c(paste0("HOME=", home),
                         paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep))))
  expect_identical(out, "TRUE 1")
})
