# Date, datetime and integer64 columns: bit for bit what as.Date,
# as.POSIXct and bit64 give for the same texts, parse errors for every
# other text, and date inference on request.

# One column named x holding the texts, read with the given type.
read_column <- function(texts, type, ...) {
  read_csv(text = paste0("x\n", paste(texts, collapse = "\n"), "\n"), col_types = type, ...)$x
}

# Valid dates of years 0000-9999, with every leap day and century year
# well represented.
random_dates <- function(n) {
  years <- c(sample(0:9999, n %/% 2, TRUE), sample(seq(0, 9996, by = 4), n - n %/% 2, TRUE))
  months <- sample(1:12, n, TRUE)
  leap <- (years %% 4 == 0 & years %% 100 != 0) | years %% 400 == 0
  month_days <- c(31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)[months] + (months == 2 & leap)
  days <- ifelse(runif(n) < 0.2, month_days, sample(1:31, n, TRUE))
  days <- pmin(days, month_days)
  sprintf("%04d-%02d-%02d", years, months, days)
}

test_that("dates are identical to as.Date of the same text", {
  set.seed(14)
  texts <- c(random_dates(100000), "0000-01-01", "0000-02-29", "1900-02-28", "1900-03-01",
             "2000-02-29", "1969-12-31", "1970-01-01", "9999-12-31")
  got <- read_column(texts, "date")
  expect_identical(got, as.Date(texts))
  expect_true(same_bits(as.numeric(got), as.numeric(as.Date(texts))))
})

# Date-time texts of every form the reader takes, with the text R reads
# for the same instant and the format it reads it with.
random_datetimes <- function(n) {
  date <- random_dates(n)
  separator <- sample(c("T", " "), n, TRUE)
  hour <- sample(0:23, n, TRUE)
  minute <- sample(0:59, n, TRUE)
  second <- sample(c(0:59, 60), n, TRUE, prob = c(rep(1, 60), 3))
  # Hour 24 at its one valid time, with seconds below 1.
  at_24 <- runif(n) < 0.02
  hour[at_24] <- 24
  minute[at_24] <- 0
  second[at_24] <- 0
  digits <- sample(1:9, n, TRUE)
  fraction <- vapply(digits, function(k) paste(sample(0:9, k, TRUE), collapse = ""), "")
  shape <- sample(c("date", "hm", "hms", "hms.f"), n, TRUE, prob = c(1, 2, 3, 6))
  clock <- ifelse(shape == "date", "",
                  paste0(separator, sprintf("%02d:%02d", hour, minute),
                         ifelse(shape == "hm", "", sprintf(":%02d", second)),
                         ifelse(shape == "hms.f", paste0(".", fraction), "")))
  # Offsets in minutes that R reads exactly (multiples of 3), up to 14:00.
  zone <- ifelse(shape == "date", "none", sample(c("none", "Z", "hhmm", "hh:mm", "hh"), n, TRUE))
  offset_minutes <- sample(seq(0, 14 * 60, by = 3), n, TRUE)
  offset_minutes[zone == "hh"] <- 60 * (offset_minutes[zone == "hh"] %/% 60)
  sign <- sample(c("+", "-"), n, TRUE)
  hhmm <- sprintf("%s%02d%02d", sign, offset_minutes %/% 60, offset_minutes %% 60)
  written_zone <- switch_zone(zone, "",  "Z", hhmm,
                              sprintf("%s%02d:%02d", sign, offset_minutes %/% 60, offset_minutes %% 60),
                              sprintf("%s%02d", sign, offset_minutes %/% 60))
  format <- paste0("%Y-%m-%d",
                   ifelse(shape == "date", "", paste0(separator, "%H:%M")),
                   ifelse(shape %in% c("hms", "hms.f"), ":%OS", ""),
                   ifelse(zone %in% c("hhmm", "hh:mm", "hh"), "%z", ""))
  data.frame(text = paste0(date, clock, written_zone),
             r_text = paste0(date, clock, ifelse(zone %in% c("hhmm", "hh:mm", "hh"), hhmm, "")),
             format = format, stringsAsFactors = FALSE)
}

switch_zone <- function(zone, none, z, hhmm, hh_mm, hh) {
  ifelse(zone == "none", none, ifelse(zone == "Z", z, ifelse(zone == "hhmm", hhmm,
                                                       ifelse(zone == "hh:mm", hh_mm, hh))))
}

# as.POSIXct of each text with its own format, one call per format.
r_datetimes <- function(texts, formats) {
  seconds <- numeric(length(texts))
  for (f in unique(formats)) {
    at <- formats == f
    seconds[at] <- unclass(as.POSIXct(texts[at], tz = "UTC", format = f))
  }
  .POSIXct(seconds, tz = "UTC")
}

test_that("date-times are identical to as.POSIXct of the same text, bit for bit", {
  set.seed(1406)
  cases <- random_datetimes(120000)
  expected <- r_datetimes(cases$r_text, cases$format)
  expect_false(anyNA(expected))
  got <- read_column(cases$text, "datetime")
  expect_identical(got, expected)
  expect_true(same_bits(as.numeric(got), as.numeric(expected)))
  expect_identical(attributes(got), attributes(as.POSIXct("2024-01-31", tz = "UTC")))
})

test_that("long fractions of seconds round as R rounds them", {
  set.seed(60)
  n <- 20000
  seconds <- sprintf("%02d", sample(0:60, n, TRUE))
  fraction <- vapply(sample(10:40, n, TRUE), function(k) paste(sample(0:9, k, TRUE), collapse = ""), "")
  # Near the epoch every bit of the seconds shows in the result.
  texts <- paste0(sample(c("1970-01-01T00:00:", "2024-01-31T09:30:"), n, TRUE), seconds, ".", fraction)
  expected <- as.POSIXct(texts, tz = "UTC", format = "%Y-%m-%dT%H:%M:%OS")
  got <- read_column(texts, "datetime")
  expect_true(same_bits(as.numeric(got), as.numeric(expected)))
})

test_that("second 60 and hour 24 give R's values", {
  texts <- c("2024-01-31T09:30:60", "2024-01-31T09:30:60.5", "2024-12-31T24:00:00",
             "2024-01-31T24:00", "2024-01-31T24:00:00.25", "9999-12-31T23:59:60",
             "2024-01-31T09:30:59.99999999999999999")
  formats <- c(rep("%Y-%m-%dT%H:%M:%OS", 3), "%Y-%m-%dT%H:%M", rep("%Y-%m-%dT%H:%M:%OS", 3))
  expect_identical(read_column(texts, "datetime"), r_datetimes(texts, formats))
})

# R reads the minutes of +hhmm as hundredths of an hour, rounded down,
# which moves +0501 by 5 h 0 min 36 s; the reader moves the instant by the
# whole minutes the offset says.
test_that("offsets move the instant by whole hours and minutes", {
  set.seed(3)
  n <- 5000
  local <- sprintf("2024-%02d-%02dT%02d:%02d:%02d.%03d", sample(1:12, n, TRUE), sample(1:28, n, TRUE),
                   sample(0:23, n, TRUE), sample(0:59, n, TRUE), sample(0:59, n, TRUE),
                   sample(0:999, n, TRUE))
  minutes <- sample(0:(14 * 60), n, TRUE)
  sign <- sample(c(1, -1), n, TRUE)
  texts <- paste0(local, ifelse(sign > 0, "+", "-"), sprintf("%02d:%02d", minutes %/% 60, minutes %% 60))
  whole <- unclass(as.POSIXct(substr(local, 1, 19), tz = "UTC", format = "%Y-%m-%dT%H:%M:%S"))
  utc_text <- paste0(format(.POSIXct(whole - sign * minutes * 60, tz = "UTC"), "%Y-%m-%dT%H:%M:%S"),
                     substr(local, 20, 23))
  expected <- as.POSIXct(utc_text, tz = "UTC", format = "%Y-%m-%dT%H:%M:%OS")
  expect_identical(read_column(texts, "datetime"), expected)
})

test_that("integer64 columns are identical to bit64's reading of the same text", {
  skip_if_not_installed("bit64")
  set.seed(64)
  n <- 100000
  bits <- sample(1:63, n, TRUE)
  # Magnitudes of every size, up to 2^63 - 1, from two random halves.
  high <- bit64::as.integer64(floor(runif(n) * 2^31))
  low <- bit64::as.integer64(floor(runif(n) * 2^32))
  values <- (high * bit64::as.integer64(2)^32 + low) %/% bit64::as.integer64(2)^(63 - bits)
  values <- ifelse(runif(n) < 0.5, -1, 1) * values
  edges <- c("9223372036854775807", "-9223372036854775807", "0", "-0", "+0", "1", "-1",
             "9007199254740992", "9007199254740993", "-9007199254740993", "+42", "007",
             "0009223372036854775807")
  texts <- c(as.character(values), edges)
  got <- read_column(texts, "integer64")
  expected <- bit64::as.integer64(texts)
  expect_identical(got, expected)
  expect_identical(class(got), "integer64")
  expect_identical(as.character(got[seq_len(n)]), as.character(values))
})

test_that("integer64 NA cells hold bit64's NA", {
  skip_if_not_installed("bit64")
  got <- read_csv(text = "i,n\n1,1\n2,NA\n3,\n", col_types = c("integer", "integer64"))$n
  expect_identical(got, bit64::as.integer64(c("1", NA, NA)))
})

test_that("a text that is not a value of its type is a parse error naming it", {
  invalid <- list(
    date = c("2023-02-29", "1900-02-29", "2024-13-01", "2024-00-10", "2024-01-00", "2024-04-31",
             "2024-1-05", "24-01-31", "2024/01/31", "20240131", "2024-01-31 ", "2024-01-31T00:00",
             "10000-01-01", "today"),
    datetime = c("2024-01-31T09:30:61", "2024-01-31T09:30:60.99999999999999999", "2024-01-31T24:00:01",
                 "2024-01-31T24:30", "2024-01-31T23:60", "2024-02-30T00:00", "2024-01-31T9:30",
                 "2024-01-31T09:30:5", "2024-01-31T09:30:05.", "2024-01-31t09:30", "2024-01-31  09:30",
                 "2024-01-31T09:30:00+1401", "2024-01-31T09:30:00+0560", "2024-01-31T09:30:00+1",
                 "2024-01-31T09:30:00 Z", "2024-01-31+01:00", "2024-01-31T09:30:00.5.5"),
    integer64 = c("9223372036854775808", "-9223372036854775808", "99999999999999999999", "1.0",
                  "1e3", " 1", "1 ", "+", "-", "0x10", "1,000")
  )
  if (!requireNamespace("bit64", quietly = TRUE)) invalid$integer64 <- NULL
  for (type in names(invalid)) {
    for (text in invalid[[type]]) {
      expect_error(read_csv(text = paste0("x\n", csv_quote(text), "\n"), col_types = type),
                   sprintf('Cannot parse row 2, column 1 ("x") as %s: "%s"', type, text),
                   fixed = TRUE)
    }
  }
  expect_error(read_csv(text = "id,day\n1,2024-01-31\n\n\n2,2023-02-29\n", col_types = c("integer", "date")),
               'Cannot parse row 5, column 2 ("day") as date: "2023-02-29"', fixed = TRUE)
})

test_that("the new types are read wherever col_types names them", {
  text <- "a,b,c\n2024-01-31,2024-01-31 09:30,x\n"
  expected <- data.frame(a = as.Date("2024-01-31"),
                         b = as.POSIXct("2024-01-31 09:30", tz = "UTC", format = "%Y-%m-%d %H:%M"),
                         c = "x")
  for (col_types in list(c("date", "datetime", "character"), "DTc", c(b = "T", a = "D"),
                         list(a = "date", b = "datetime"))) {
    expect_identical(read_csv(text = text, col_types = col_types), expected)
  }
  # The given types are checked, whatever the form.
  expect_error(read_csv(text = "a\n2024-13-01\n", col_types = "D"),
               'Cannot parse row 2, column 1 ("a") as date: "2024-13-01"', fixed = TRUE)
  expect_identical(read_csv(text = text, col_types = "DT_"), expected[1:2])
  expect_identical(read_csv(text = text, col_types = "Dc?", col_select = c("c", "a")),
                   data.frame(c = "x", a = expected$a))
})

test_that("asking for integer64 without bit64 says to install it", {
  expect_error(tolvar:::require_bit64(installed = FALSE),
               'col_types "integer64" needs the bit64 package: install it with install.packages("bit64")',
               fixed = TRUE)
})

test_that("guess_dates must be TRUE or FALSE", {
  for (bad in list(NA, "yes", c(TRUE, FALSE), 1, NULL)) {
    expect_error(read_csv(text = "x\n1\n", guess_dates = bad), "'guess_dates' must be TRUE or FALSE",
                 fixed = TRUE)
    expect_error(sniff_csv(text = "x\n1\n", guess_dates = bad), "'guess_dates' must be TRUE or FALSE",
                 fixed = TRUE)
  }
})

test_that("guess_dates types columns of dates and date-times, and only those", {
  text <- lines("d,t,mixed,n,s,empty",
                "2024-01-31,2024-01-31T09:30:00Z,2024-01-31,1,2024-01-31,NA",
                "NA,2024-02-01 10:00,2024-02-01T10:00:00.5,2,x,NA",
                "0000-02-29,2024-02-02T11:00+01:00,2024-02-02,3,2024-02-02,")
  sniffed <- sniff_csv(text = text, guess_dates = TRUE)
  expect_identical(sniffed$col_types, c("date", "datetime", "datetime", "integer", "character", "character"))
  expect_identical(sniff_csv(text = text)$col_types, rep(c("character", "integer", "character"), c(3, 1, 2)))

  df <- read_csv(text = text, guess_dates = TRUE)
  expect_identical(df$d, as.Date(c("2024-01-31", NA, "0000-02-29")))
  expect_identical(df$mixed, as.POSIXct(c("2024-01-31 00:00:00", "2024-02-01 10:00:00.5", "2024-02-02 00:00:00"),
                                        tz = "UTC", format = "%Y-%m-%d %H:%M:%OS"))
  expect_identical(read_csv(text = text, guess_dates = FALSE), read_csv(text = text))
})

test_that("with guess_dates a first row of dates is data, not a header", {
  text <- lines("2024-01-31,x", "2024-02-01,y")
  expect_identical(sniff_csv(text = text)$header, TRUE)
  sniffed <- sniff_csv(text = text, guess_dates = TRUE)
  expect_identical(sniffed[c("header", "nrow", "col_types")],
                   list(header = FALSE, nrow = 2L, col_types = c("date", "character")))
  df <- read_csv(text = lines("2024-01-31T09:30,x"), guess_dates = TRUE)
  expect_identical(names(df), c("V1", "V2"))
  # Quoted, a date is a name as any text is.
  expect_identical(names(read_csv(text = lines('"2024-01-31",x', "1,2"), guess_dates = TRUE)),
                   c("2024-01-31", "x"))
})

# Columns drawn from dates, date-times, NA strings, numbers and text: with
# guess_dates a column moves from character to date or datetime exactly
# when the rule says, with as.Date's and as.POSIXct's values, and every
# other column is read as without it.
test_that("guess_dates on generated columns follows the rule", {
  set.seed(12)
  pools <- list(date = random_dates(50), datetime = random_datetimes(50)$text[1:50],
                na = c("NA", ""), number = c("1", "2.5", "-3"), text = c("x", "2024-01-31x", "TRUE"))
  pools$datetime <- pools$datetime[nchar(pools$datetime) > 10]
  for (trial in 1:200) {
    kinds <- sample(names(pools), sample(1:3, 1))
    cells <- unlist(lapply(sample(kinds, 8, TRUE), function(k) sample(pools[[k]], 1)))
    # An id column, so that an empty cell is no blank line.
    text <- paste0("id,x\n", paste(seq_along(cells), cells, sep = ",", collapse = "\n"), "\n")
    before <- read_csv(text = text)$x
    after <- read_csv(text = text, guess_dates = TRUE)$x
    values <- cells[!cells %in% pools$na]
    is_date <- values %in% pools$date
    is_datetime <- values %in% pools$datetime
    if (length(values) > 0 && all(is_date)) {
      expect_identical(after, as.Date(ifelse(cells %in% pools$na, NA, cells)))
    } else if (length(values) > 0 && all(is_date | is_datetime)) {
      expect_s3_class(after, "POSIXct")
      expect_identical(after[cells %in% pools$na], .POSIXct(rep(NA_real_, sum(cells %in% pools$na)), tz = "UTC"))
      expect_identical(after[cells %in% pools$date], as.POSIXct(cells[cells %in% pools$date], tz = "UTC"))
    } else {
      expect_identical(after, before)
    }
  }
})
