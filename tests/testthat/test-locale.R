# Decimal and grouping marks, date and date-time formats, time zones and
# the time type.

one_column <- function(cells, name = "x") lines(name, cells)

test_that("decimal and grouping marks read numbers as their plain texts read", {
  cases <- list(
    # cells, decimal_mark, grouping_mark, the plain texts, inferred type
    list(c("1.234,56", "-0,5", ",25", "1e3", "1,5E-3"), ",", ".",
         c("1234.56", "-0.5", ".25", "1e3", "1.5E-3"), "double"),
    list(c("1.000", "2.000.000", "-12", "+7"), ",", ".", c("1000", "2000000", "-12", "7"),
         "integer"),
    list(c("1,5", "2", "Inf", "-Inf", "NaN"), ",", "", c("1.5", "2", "Inf", "-Inf", "NaN"),
         "double"),
    list(c("1,234.5", "12,345,678"), ".", ",", c("1234.5", "12345678"), "double"),
    list(c("1 234,5", "999"), ",", " ", c("1234.5", "999"), "double"),
    list(c("1'234.25", "0.5"), ".", "'", c("1234.25", "0.5"), "double")
  )
  for (case in cases) {
    got <- read_csv(text = one_column(case[[1]]), delim = ";", decimal_mark = case[[2]],
                    grouping_mark = case[[3]])$x
    plain <- read_csv(text = one_column(case[[4]]))$x
    expect_identical(got, plain, info = case[[1]][1])
    expect_identical(typeof(got), case[[5]], info = case[[1]][1])
    expect_identical(sniff_csv(text = one_column(case[[1]]), delim = ";", decimal_mark = case[[2]],
                               grouping_mark = case[[3]])$col_types, case[[5]])
  }
})

test_that("marked numbers at the integer range's edge and up to sixteen bytes read as plain", {
  # Short marked cells are read from their bytes' masks; these sit at the
  # limits of that path: ten digits about 2^31, a sign, sixteen bytes and
  # one more.
  cases <- list(
    list(c("2.147.483.647", "-2.147.483.647", "0.000", "-0", "+1.000.000.000",
           "000.000.000.007", "00000040002576"),
         c("2147483647", "-2147483647", "0", "-0", "1000000000", "7", "40002576"), "integer",
         "i"),
    list(c("2.147.483.648", "-2.147.483.648", "1.234.567.890,12", "-0,0", "9.999.999.999,99",
           "123.456.789.012,3", "1.234,"),
         c("2147483648", "-2147483648", "1234567890.12", "-0.0", "9999999999.99",
           "123456789012.3", "1234."), "double", "d")
  )
  for (case in cases) {
    text <- one_column(case[[1]])
    for (types in list(NULL, case[[4]])) {
      got <- read_csv(text = text, delim = ";", decimal_mark = ",", grouping_mark = ".",
                      col_types = types)$x
      expect_identical(got, read_csv(text = one_column(case[[2]]), col_types = types)$x,
                       info = case[[1]][1])
      expect_identical(typeof(got), case[[3]], info = case[[1]][1])
    }
  }
  expect_error(read_csv(text = one_column("2.147.483.648"), delim = ";", decimal_mark = ",",
                        grouping_mark = ".", col_types = "i"),
               'Cannot parse row 2, column 1 ("x") as integer: "2.147.483.648"', fixed = TRUE)
})

test_that("misplaced marks make a text no number", {
  # Each cell is text under the marks: the column is character, and a given
  # number type is the usual parse error.
  cells <- c("1.5", "1.23", "12.3456", "1.234.5", ".123", "1,2,3", "1.234,5.6", "1,5e.3",
             "31.12.2024")
  for (cell in cells) {
    text <- one_column(cell)
    expect_identical(read_csv(text = text, decimal_mark = ",", grouping_mark = ".", delim = ";")$x,
                     cell, info = cell)
    expect_error(read_csv(text = text, decimal_mark = ",", grouping_mark = ".", delim = ";",
                          col_types = "d"),
                 sprintf('Cannot parse row 2, column 1 ("x") as double: "%s"', cell), fixed = TRUE)
  }
  # Without a grouping mark a '.' is no mark at all.
  expect_identical(read_csv(text = one_column("1.000"), decimal_mark = ",", delim = ";")$x, "1.000")
})

test_that("numbers written with format()'s marks read back as the plain read", {
  set.seed(18)
  x <- c(signif(rnorm(200) * 10^sample(-8:12, 200, replace = TRUE), sample(1:15, 200, TRUE)),
         0, -0.5, 1234567.891, 1e-300, 123456789012345, 0.1 + 0.2)
  marked <- suppressWarnings(vapply(x, format, "", decimal.mark = ",", big.mark = ".", digits = 15))
  plain <- vapply(x, format, "", digits = 15)
  got <- read_csv(text = one_column(marked), delim = ";", decimal_mark = ",", grouping_mark = ".",
                  col_types = "d")$x
  expect_identical(got, read_csv(text = one_column(plain), col_types = "d")$x)
  expect_identical(got, as.numeric(plain))
  # Integers too, inferred.
  n <- c(sample(-2e9:2e9, 100), 0L, 1000L)
  got <- read_csv(text = one_column(suppressWarnings(format(n, big.mark = ".", trim = TRUE))), delim = ";",
                  decimal_mark = ",", grouping_mark = ".")$x
  expect_identical(got, n)
  # Header detection and integer64 follow the marks.
  expect_identical(read_csv(text = "1,5;2\n", delim = ";", decimal_mark = ",")$V1, 1.5)
  if (requireNamespace("bit64", quietly = TRUE)) {
    big <- read_csv(text = one_column("9.007.199.254.740.993"), delim = ";", decimal_mark = ",",
                    grouping_mark = ".", col_types = "integer64")$x
    expect_identical(as.character(big), "9007199254740993")
  }
})

test_that("bad marks are refused by name", {
  cases <- list(
    list(list(decimal_mark = ",", grouping_mark = ","), "'decimal_mark' and 'grouping_mark' must differ"),
    list(list(decimal_mark = ".", grouping_mark = "."), "'decimal_mark' and 'grouping_mark' must differ"),
    list(list(decimal_mark = ","), "'decimal_mark' may not be the delimiter"),
    list(list(grouping_mark = ","), "'grouping_mark' may not be the delimiter"),
    list(list(decimal_mark = "\""), "'decimal_mark' may not be the quote"),
    list(list(grouping_mark = "\""), "'grouping_mark' may not be the quote"),
    list(list(decimal_mark = ""), "'decimal_mark' must be one ASCII character"),
    list(list(decimal_mark = "ab"), "'decimal_mark' must be one ASCII character"),
    list(list(decimal_mark = "1"), "'decimal_mark' must be one ASCII character"),
    list(list(grouping_mark = "-"), "'grouping_mark' must be one ASCII character"),
    list(list(decimal_mark = NA_character_), "'decimal_mark' must be a single character"),
    list(list(grouping_mark = 1), "'grouping_mark' must be a single character")
  )
  for (case in cases) {
    expect_error(do.call(read_csv, c(list(text = "a\n1\n"), case[[1]])), case[[2]], fixed = TRUE)
    expect_error(do.call(sniff_csv, c(list(text = "a\n1\n"), case[[1]])), case[[2]], fixed = TRUE)
  }
  # A found delimiter is never one of the marks.
  expect_identical(sniff_csv(text = "a,b;c\n1,5;2\n", delim = NULL, decimal_mark = ",")$delim, ";")
})

test_that("a found ';' suggests the decimal comma for columns it leaves as text", {
  text <- lines("id;price;name;total", "1;1,5;a;1.234,5", "2;2;b;7", "3;NA;c;1,25")
  expect_warning(got <- read_csv(text = text, delim = NULL),
                 paste0('columns "price", "total" read as character, but their values are numbers ',
                        'with a decimal comma and grouping dots: use decimal_mark = ",", ',
                        'grouping_mark = "."?'), fixed = TRUE)
  expect_identical(got$price, c("1,5", "2", NA))
  expect_warning(read_csv(text = lines("a;b", "1,5;x"), delim = NULL),
                 'column "a" read as character, but its values are numbers with a decimal comma: use decimal_mark = ","?',
                 fixed = TRUE)
  # No warning: the marks given, a given delimiter, a comma that is no decimal mark.
  expect_no_warning(read_csv(text = text, delim = NULL, decimal_mark = ",", grouping_mark = "."))
  expect_no_warning(read_csv(text = text, delim = ";"))
  expect_no_warning(read_csv(text = lines("a;b", "1,5,6;x"), delim = NULL))
  expect_no_warning(read_csv(text = lines("a;b", "1,5;x"), delim = NULL, col_types = "cc"))
  expect_identical(read_csv(text = text, delim = NULL, decimal_mark = ",", grouping_mark = ".")$total,
                   c(1234.5, 7, 1.25))
})

test_that("date formats give as.Date()'s values, and its NAs are parse errors", {
  set.seed(5)
  days <- as.Date("1900-01-01") + sort(sample(0:73000, 300))
  formats <- c("%d.%m.%Y", "%m/%d/%y", "%d %b %Y", "%B %e, %Y", "%Y%j", "%Y-%m-%d",
               "%d/%m/%Y %H:%M", "%F", "day %d of %b '%y")
  for (format in formats) {
    texts <- format(days, format)
    if (grepl("%H", format)) texts <- paste0(format(days, "%d/%m/%Y"), " 23:59")
    got <- read_csv(text = one_column(texts), col_types = "D", date_format = format, delim = "\t")$x
    expect_identical(got, as.Date(texts, format = format), info = format)
    # Dates never come from a column of numbers.
    if (format == "%Y%j") next
    inferred <- read_csv(text = one_column(texts), date_format = format, guess_dates = TRUE,
                         delim = "\t")$x
    expect_identical(inferred, got, info = format)
  }
  # Texts R reads in its own way: spaces before numbers, one-digit fields,
  # names in any case, 24:00 as the next day, an offset moving the day.
  odd <- list(c(" 5/ 1/2024", "%d/%m/%Y"), c("5.1.2024", "%d.%m.%Y"), c("12 JANUARY 2024", "%d %b %Y"),
              c("12jan2024", "%d%b%Y"), c("2024-01-01 24:00", "%Y-%m-%d %H:%M"),
              c("2024-01-01 23:00 -0200", "%Y-%m-%d %H:%M %z"), c("2024032", "%Y%j"),
              c("69-01-01", "%y-%m-%d"), c("68-01-01", "%y-%m-%d"), c("2024\t 1 5", "%Y %m %d"))
  for (case in odd) {
    expect_identical(read_csv(text = one_column(case[1]), col_types = "D", date_format = case[2],
                              delim = ";")$x, as.Date(case[1], format = case[2]), info = case[1])
  }
  bad <- list(c("29.02.2023", "%d.%m.%Y"), c("32.01.2024", "%d.%m.%Y"), c("1.13.2024", "%d.%m.%Y"),
              c("Janu 1 2024", "%b %d %Y"), c("2023366", "%Y%j"), c("2024-01-01 24:30", "%Y-%m-%d %H:%M"),
              c("2024-01-01x", "%Y-%m-%d"))
  for (case in bad) {
    # R ignores what follows the format; a reader that did would lose data.
    if (case[1] != "2024-01-01x") expect_true(suppressWarnings(is.na(as.Date(case[1], format = case[2]))))
    expect_error(read_csv(text = lines("x", case[1]), col_types = "D", date_format = case[2],
                          delim = ";", na = "NA"),
                 sprintf('Cannot parse row 2, column 1 ("x") as date: "%s"', case[1]), fixed = TRUE)
  }
})

test_that("dates of fixed-width formats read as as.Date() reads them, valid or not", {
  # Every day of a leap year and its neighbours, and every two-digit day and
  # month, valid or not, in the fixed-width shapes and one-digit forms.
  days <- as.Date("1999-12-01") + 0:800
  fields <- expand.grid(day = sprintf("%02d", 0:39), month = sprintf("%02d", 0:19), year = c("1900", "2000", "2023"),
                        stringsAsFactors = FALSE)
  for (format in c("%d.%m.%Y", "%m/%d/%Y", "%Y-%m-%d", "%d-%m-%y")) {
    texts <- format(days, format)
    expect_identical(read_csv(text = one_column(texts), date_format = format, guess_dates = TRUE,
                              delim = ";")$x, as.Date(texts, format = format), info = format)
    year <- if (grepl("%y", format, fixed = TRUE)) substr(fields$year, 3, 4) else fields$year
    all <- gsub("%d", "", gsub("%m", "", gsub("%[Yy]", "", format)))
    separator <- substr(all, 1, 1)
    texts <- switch(format,
                    "%d.%m.%Y" = paste(fields$day, fields$month, year, sep = separator),
                    "%m/%d/%Y" = paste(fields$month, fields$day, year, sep = separator),
                    "%Y-%m-%d" = paste(year, fields$month, fields$day, sep = separator),
                    "%d-%m-%y" = paste(fields$day, fields$month, year, sep = separator))
    texts <- c(texts, sub("^0", "", texts), sub("^0", " ", texts))
    expected <- as.Date(texts, format = format)
    valid <- !is.na(expected)
    got <- read_csv(text = one_column(texts[valid]), col_types = "D", date_format = format,
                    delim = ";")$x
    expect_identical(got, expected[valid], info = format)
    for (text in head(texts[!valid], 40)) {
      expect_error(read_csv(text = one_column(text), col_types = "D", date_format = format,
                            delim = ";"),
                   sprintf('as date: "%s"', text), fixed = TRUE, info = text)
    }
  }
})

# Wall-clock times every 5 minutes and 7 seconds through each day of a
# clock change, and a day of the year without one.
clock_change_texts <- function(days) {
  starts <- as.POSIXct(paste(days, "00:00:00"), tz = "UTC")
  times <- unlist(lapply(starts, function(s) s + seq(0, 86399, by = 307)))
  format(.POSIXct(times, tz = "UTC"), "%Y-%m-%d %H:%M:%S")
}

zones <- list(
  "Europe/Oslo" = c("2024-03-31", "2024-10-27", "1980-04-06", "1980-09-28", "2024-07-01"),
  "America/New_York" = c("2024-03-10", "2024-11-03", "1974-01-06", "2024-01-15"),
  "Asia/Kathmandu" = c("1985-12-31", "1986-01-01", "2024-06-01"),
  "Australia/Lord_Howe" = c("2024-04-07", "2024-10-06", "1981-10-25", "2024-01-01")
)

test_that("date-times in a time zone are as.POSIXct()'s, across every clock change", {
  for (tz in names(zones)) {
    texts <- clock_change_texts(zones[[tz]])
    fraction <- paste0(texts, c(".25", ".5", "", ".123456"))
    for (case in list(list(texts, NULL, "%Y-%m-%d %H:%M:%S"),
                      list(fraction, NULL, "%Y-%m-%d %H:%M:%OS"),
                      list(format(as.POSIXct(texts, tz = "UTC"), "%d.%m.%Y %I:%M:%S %p"),
                           "%d.%m.%Y %I:%M:%S %p", "%d.%m.%Y %I:%M:%S %p"))) {
      expected <- as.POSIXct(case[[1]], tz = tz, format = case[[3]])
      # Where R has no instant for a time (as in Kathmandu's gap of 1986),
      # the time is a parse error.
      unplaced <- which(is.na(expected))
      if (length(unplaced) > 0) {
        expect_error(read_csv(text = one_column(case[[1]]), col_types = "T", tz = tz,
                              datetime_format = case[[2]], delim = ";"),
                     sprintf('Cannot parse row %d, column 1 ("x") as datetime: "%s"',
                             unplaced[1] + 1, case[[1]][unplaced[1]]), fixed = TRUE)
        case[[1]] <- case[[1]][-unplaced]
        expected <- expected[-unplaced]
      }
      got <- read_csv(text = one_column(case[[1]]), col_types = "T", tz = tz,
                      datetime_format = case[[2]], delim = ";")$x
      expect_identical(unclass(got), unclass(expected), info = paste(tz, case[[3]]))
      expect_identical(attr(got, "tzone"), tz)
      expect_s3_class(got, c("POSIXct", "POSIXt"), exact = TRUE)
    }
  }
  # With an offset the zone plays no part.
  texts <- c("2024-03-31 02:30:00 +0100", "2024-10-27 02:30:00 -0130", "2024-01-01 10:00:00 +1400")
  got <- read_csv(text = one_column(texts), col_types = "T", tz = "Europe/Oslo", delim = ";",
                  datetime_format = "%Y-%m-%d %H:%M:%S %z")$x
  expect_identical(unclass(got),
                   unclass(as.POSIXct(texts, tz = "Europe/Oslo", format = "%Y-%m-%d %H:%M:%S %z")))
  # The ISO form and inference take the zone too; offsets stay exact.
  iso <- c("2024-03-31T02:30", "2024-10-27 02:30:00.5", "2024-10-27T02:30Z")
  got <- read_csv(text = one_column(iso), tz = "Europe/Oslo", guess_dates = TRUE)$x
  expect_identical(as.numeric(got)[1:2], as.numeric(as.POSIXct(
    c("2024-03-31 02:30:00", "2024-10-27 02:30:00.5"), tz = "Europe/Oslo", format = "%Y-%m-%d %H:%M:%OS")))
  expect_identical(unclass(got)[[3]], unclass(as.POSIXct("2024-10-27 02:30", tz = "UTC"))[[1]])
  expect_identical(attr(got, "tzone"), "Europe/Oslo")
})

test_that("date-time formats in UTC give as.POSIXct()'s values, and its NAs are errors", {
  texts <- clock_change_texts(c("1969-12-31", "2024-02-29"))
  for (format in c("%Y-%m-%d %H:%M:%S", "%d/%m/%y %H.%M", "%b %d %Y %I:%M %p", "%Y%j %H%M%S")) {
    written <- format(as.POSIXct(texts, tz = "UTC"), format)
    got <- read_csv(text = one_column(written), col_types = "T", datetime_format = format,
                    delim = ";")$x
    expect_identical(got, as.POSIXct(written, tz = "UTC", format = format), info = format)
  }
  bad <- c("2024-01-01 10:61", "2024-01-01 25:00", "2024-02-30 10:00", "2024-01-01 10:00 +1401")
  for (text in bad) {
    format <- if (grepl("\\+", text)) "%Y-%m-%d %H:%M %z" else "%Y-%m-%d %H:%M"
    expect_true(suppressWarnings(is.na(as.POSIXct(text, tz = "UTC", format = format))))
    expect_error(read_csv(text = one_column(text), col_types = "T", datetime_format = format,
                          delim = ";"),
                 sprintf('Cannot parse row 2, column 1 ("x") as datetime: "%s"', text), fixed = TRUE)
  }
})

test_that("bad formats and zones are refused by name", {
  cases <- list(
    list(list(date_format = "%Y-%Q-%d"), "'date_format' has the unknown directive \"%Q\""),
    list(list(datetime_format = "%Y-%m-%d %H:%M %Z"), "'datetime_format' has the unknown directive \"%Z\""),
    list(list(datetime_format = "%Y-%m-%d %"), "'datetime_format' ends in a lone \"%\""),
    list(list(date_format = "%Y-%m"), "'date_format' must give the year, and the month and day or the day of the year"),
    list(list(date_format = "%d.%m."), "'date_format' must give the year"),
    list(list(date_format = ""), "'date_format' must be NULL or a single format string"),
    list(list(datetime_format = c("%Y", "%m")), "'datetime_format' must be NULL or a single format string"),
    list(list(tz = "Mars/Olympus_Mons"), "'tz' is \"Mars/Olympus_Mons\", which is not a known time zone; see OlsonNames()"),
    list(list(tz = NA_character_), "'tz' must be the name of a time zone")
  )
  for (case in cases) {
    expect_error(do.call(read_csv, c(list(text = "a\n1\n"), case[[1]])), case[[2]], fixed = TRUE)
    expect_error(do.call(sniff_csv, c(list(text = "a\n1\n"), case[[1]])), case[[2]], fixed = TRUE)
  }
})

test_that("the time type reads times of day into hms seconds", {
  texts <- c("00:00", "09:30", "23:59:59", "12:00:00.25", "12:00 AM", "12:30 pm", "01:02:03.5PM",
             "11:59:59 am", NA)
  expected <- c(0, 34200, 86399, 43200.25, 0, 45000, 46923.5, 43199, NA)
  got <- read_csv(text = one_column(texts), col_types = "t")$x
  expect_identical(unclass(got), structure(expected, units = "secs"))
  expect_identical(class(got), c("hms", "difftime"))
  expect_identical(read_csv(text = one_column(texts), guess_dates = TRUE)$x, got)
  expect_identical(read_csv(text = one_column(texts))$x, texts)
  expect_identical(sniff_csv(text = one_column(texts), guess_dates = TRUE)$col_types, "time")
  expect_identical(read_csv(text = one_column(texts), col_types = c(x = "time"))$x, got)
  for (text in c("24:00", "12:60", "13:00 PM", "00:30 AM", "9:30", "12:00:60", "12:00:00.", "12.00"))
    expect_error(read_csv(text = one_column(text), col_types = "t"),
                 sprintf('Cannot parse row 2, column 1 ("x") as time: "%s"', text), fixed = TRUE)
  # The hms package, where installed, makes the same objects (it is not a
  # dependency, so it is reached without naming it to the checks).
  as_hms <- tryCatch(getExportedValue("hms", "as_hms"), error = function(e) NULL)
  if (!is.null(as_hms)) expect_identical(got[1:4], as_hms(expected[1:4]))
})
