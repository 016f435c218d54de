# Whole numbers beyond what a double holds exactly: a warning that names
# each column, its count and the col_types that reads it exactly, and
# guess_integer64 = TRUE, which infers integer64 for such a column.

whole_number_warning <- function(name, count, quoted = name) {
  sprintf(paste0("column \"%s\": %d whole %s beyond the exact range of doubles; ",
                 "use col_types = c(%s = \"integer64\")"),
          name, count, if (count == 1) "number is" else "numbers are", quoted)
}

warnings_of <- function(expr) {
  caught <- character()
  value <- withCallingHandlers(expr, warning = function(w) {
    caught <<- c(caught, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = caught)
}

test_that("under other marks, whole numbers past fifteen digits are still counted", {
  # Marked cells of up to fifteen digits are converted from their bytes,
  # where a whole number is always exact; sixteen digits or more take the
  # path that counts, marked or not.
  text <- lines("x", "9007199254740993", "9.007.199.254.740.995", "999.999.999.999.999", "1,5")
  read <- warnings_of(read_csv(text = text, delim = ";", decimal_mark = ",", grouping_mark = "."))
  expect_identical(read$warnings, whole_number_warning("x", 2))
  expect_identical(read$value$x, c(9007199254740992, 9007199254740996, 999999999999999, 1.5))
})

test_that("whole numbers a double does not hold exactly give one warning per read", {
  text <- lines("tweet_id,n", "1790000000000000001,1", "1790000000000000002,2", "17,3")
  read <- warnings_of(read_csv(text = text))
  expect_identical(read$warnings,
                   "column \"tweet_id\": 2 whole numbers are beyond the exact range of doubles; use col_types = c(tweet_id = \"integer64\")")
  expect_identical(read$value$tweet_id, c(1.79e18, 1.79e18, 17))

  # input, expected warning (NULL for none), further arguments
  cases <- list(
    # exactly held: 2^53 and beyond it the doubles' own values
    list(lines("x", "9007199254740992", "9007199254740994", "18014398509481984"), NULL),
    list(lines("x", "-9007199254740992", "100000000000000000000", "0000000000000000000001"), NULL),
    # one beyond, negative, and with leading zeros and a sign
    list(lines("x", "9007199254740993"), whole_number_warning("x", 1)),
    list(lines("x", "-9007199254740993", "+00009007199254740995"), whole_number_warning("x", 2)),
    # longer than any 64-bit integer, and beyond the double range
    list(lines("x", "123456789012345678901234567890"), whole_number_warning("x", 1)),
    list(lines("x", strrep("9", 400)), whole_number_warning("x", 1)),
    # numbers with a point or an exponent are not whole-number texts
    list(lines("x", "9007199254740993.0", "9.007199254740993e15"), NULL),
    # a double column given as such; an NA among them
    list(lines("x", "9007199254740993", "NA"), whole_number_warning("x", 1), list(col_types = "d")),
    # text and integer64 columns hold them exactly
    list(lines("x", "9007199254740993", "a"), NULL),
    # names that need backticks
    list(lines("tweet id", "9007199254740993"), whole_number_warning("tweet id", 1, "`tweet id`")),
    list(lines("if", "9007199254740993"), whole_number_warning("if", 1, "`if`")),
    # columns left out are not read
    list(lines("x,y", "9007199254740993,1"), NULL, list(col_select = "y"))
  )
  for (case in cases) {
    args <- c(list(text = case[[1]]), if (length(case) > 2) case[[3]])
    read <- warnings_of(do.call(read_csv, args))
    expect_identical(read$warnings, if (is.null(case[[2]])) character() else case[[2]],
                     info = case[[1]])
  }
})

test_that("several columns are named in one warning, a line each", {
  text <- lines("a,b,c", "9007199254740993,1,9007199254740993",
                "9007199254740995,2,12345678901234567")
  read <- warnings_of(read_csv(text = text))
  expect_identical(read$warnings, paste(whole_number_warning("a", 2),
                                        whole_number_warning("c", 2), sep = "\n"))
  # the names are the result's, after col_names
  read <- warnings_of(read_csv(text = text, col_names = c("p", "q", "r"), header = TRUE))
  expect_identical(read$warnings, paste(whole_number_warning("p", 2),
                                        whole_number_warning("r", 2), sep = "\n"))
  # the routine of the C API warns too
  expect_warning(.Call(tolvar:::C_read_csv, NULL, text, NA, ",", c("", "NA"), NULL),
                 whole_number_warning("a", 2), fixed = TRUE)
})

test_that("the suggested col_types reads the values exactly", {
  skip_if_not_installed("bit64")
  text <- lines("tweet_id", "1790000000000000001", "1790000000000000002")
  df <- read_csv(text = text, col_types = c(tweet_id = "integer64"))
  expect_identical(as.character(df$tweet_id), c("1790000000000000001", "1790000000000000002"))
})

test_that("guess_integer64 = TRUE infers integer64 where a whole number is beyond 2^53", {
  skip_if_not_installed("bit64")
  # input, inferred type with guess_integer64 = TRUE
  cases <- list(
    list(lines("x", "1790000000000000001", "1790000000000000002", "NA"), "integer64"),
    list(lines("x", "-9007199254740993", "1"), "integer64"),
    list(lines("x", "9007199254740992", "1"), "double"),           # 2^53 itself is not beyond
    list(lines("x", "9007199254740993", "1.5"), "double"),         # not all whole numbers
    list(lines("x", "9007199254740993", "a"), "character"),
    list(lines("x", "99999999999999999999"), "double"),            # beyond 64 bits
    list(lines("x", "1", "2"), "integer"),
    list(lines("x", "3000000000", "1"), "double")                  # whole, but exact in a double
  )
  for (case in cases) {
    read <- warnings_of(read_csv(text = case[[1]], guess_integer64 = TRUE))
    expect_identical(sniff_csv(text = case[[1]], guess_integer64 = TRUE)$col_types, case[[2]],
                     info = case[[1]])
    if (case[[2]] == "integer64") {
      expect_s3_class(read$value$x, "integer64")
      expect_identical(read$warnings, character())
      expect_identical(as.character(read$value$x[1]), strsplit(case[[1]], "\n")[[1]][2])
    }
  }
  # the default infers as before
  expect_identical(sniff_csv(text = cases[[1]][[1]])$col_types, "double")
})

test_that("guess_integer64 is TRUE or FALSE", {
  for (bad in list(NA, "yes", c(TRUE, FALSE), 1)) {
    expect_error(read_csv(text = "x\n1\n", guess_integer64 = bad),
                 "'guess_integer64' must be TRUE or FALSE", fixed = TRUE)
    expect_error(sniff_csv(text = "x\n1\n", guess_integer64 = bad),
                 "'guess_integer64' must be TRUE or FALSE", fixed = TRUE)
  }
})
