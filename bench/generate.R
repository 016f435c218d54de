# Generates the benchmark's CSV data sets, deterministically, into a folder.
#   Rscript bench/generate.R <folder> [megabytes] [set,set,...]
# Each data set is written chunk by chunk (same seed, same bytes every time)
# until it reaches the requested size; the dates set is a fixed number of
# rows instead.

args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args) >= 1) args[[1]] else stop("usage: generate.R <folder> [megabytes] [sets]")
target_mb <- if (length(args) >= 2) as.numeric(args[[2]]) else 100
dir.create(dir, showWarnings = FALSE, recursive = TRUE)
suppressPackageStartupMessages(library(data.table))

chunk_rows <- 100000L

words <- c("alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta",
           "iota", "kappa", "lambda", "mu", "nu", "xi", "omicron", "pi", "rho",
           "sigma", "tau", "upsilon", "phi", "chi", "psi", "omega", "Zürich",
           "München", "Ålesund")

with_na <- function(x, p = 0.02) {
  x[runif(length(x)) < p] <- NA
  x
}

random_doubles <- function(n) {
  digits <- sample(1:17, n, replace = TRUE)
  x <- signif(rnorm(n) * 10^sample(-4:6, n, replace = TRUE), digits)
  x
}

phrase <- function(n, k = 4) {
  vapply(seq_len(n), function(i) paste(sample(words, k, replace = TRUE), collapse = " "), "")
}

make_mixed <- function(n, first) {
  data.frame(
    id = first + seq_len(n) - 1L,
    count = with_na(sample.int(1e6L, n, replace = TRUE) - 500000L),
    price = with_na(round(runif(n, 0, 10000), 2)),
    ratio = with_na(random_doubles(n)),
    flag = with_na(sample(c(TRUE, FALSE), n, replace = TRUE)),
    category = sample(c("red", "green", "blue", "cyan", "magenta"), n, replace = TRUE),
    key = sprintf("K%09d-%04x", first + seq_len(n) - 1L, sample.int(65535L, n, replace = TRUE)),
    note = with_na(paste0(phrase(n, 3), ", said \"", sample(words, n, replace = TRUE), "\"")),
    stringsAsFactors = FALSE
  )
}

make_numbers <- function(n, first) {
  cols <- lapply(1:8, function(j) if (j %% 3 == 0) sample.int(1e7L, n, replace = TRUE) else random_doubles(n))
  names(cols) <- paste0("x", 1:8)
  as.data.frame(cols)
}

# Twelve number columns: integers, doubles of 1 to 17 digits, and, a third
# of them, doubles printed with 15 to 17 significant digits in exponent
# form (3.82423255825415e-01), as many exporters write every double.
make_longdoubles <- function(n, first) {
  cols <- lapply(1:12, function(j) {
    switch(j %% 3 + 1,
           sprintf("%.*e", sample(14:16, n, replace = TRUE), runif(n, -1, 1) * 10^sample(-10:10, n, replace = TRUE)),
           sample.int(1e7L, n, replace = TRUE),
           random_doubles(n))
  })
  names(cols) <- paste0("x", 1:12)
  as.data.frame(cols, stringsAsFactors = FALSE)
}

make_strings <- function(n, first) {
  data.frame(
    name = sample(words, n, replace = TRUE),
    city = paste(sample(words, n, replace = TRUE), sample(words, n, replace = TRUE)),
    code = sprintf("%s-%06d", sample(LETTERS, n, replace = TRUE), sample.int(999999L, n, replace = TRUE)),
    text = phrase(n, 5),
    tag = with_na(sample(c("x", "yy", "zzz", "a, b", "q\"uote"), n, replace = TRUE)),
    stringsAsFactors = FALSE
  )
}

make_wide <- function(n, first) {
  n <- max(1L, n %/% 100L)
  cols <- lapply(1:1000, function(j) {
    if (j %% 2 == 0) sample.int(100000L, n, replace = TRUE) else round(runif(n, -1000, 1000), 3)
  })
  names(cols) <- sprintf("c%04d", 1:1000)
  as.data.frame(cols)
}

make_multiline <- function(n, first) {
  data.frame(
    id = first + seq_len(n) - 1L,
    body = paste0(phrase(n, 3), "\n", phrase(n, 2), "\r\n", "line \"three\""),
    score = round(runif(n), 4),
    stringsAsFactors = FALSE
  )
}

# An id, a date, a date-time with milliseconds (UTC) and a number.
make_dates <- function(n, first) {
  day <- as.Date("1900-01-01") + sample.int(73000L, n, replace = TRUE)
  at <- .POSIXct(runif(n, -2e9, 4e9), tz = "UTC")
  data.frame(
    id = first + seq_len(n) - 1L,
    day = format(day, "%Y-%m-%d"),
    at = format(at, "%Y-%m-%dT%H:%M:%OS3Z"),
    value = random_doubles(n),
    stringsAsFactors = FALSE
  )
}

# The values of the European set: an id, an amount with grouping, a price,
# a whole quantity with grouping, a day and a name.
make_european_values <- function(n, first) {
  list(id = first + seq_len(n) - 1L, amount = with_na(round(runif(n, -5e6, 5e6), 2)),
       price = round(runif(n, 0, 1000), 3), quantity = sample.int(5e6L, n, replace = TRUE),
       day = as.Date("1950-01-01") + sample.int(36500L, n, replace = TRUE),
       name = sample(words, n, replace = TRUE))
}

# The European set as a spreadsheet exports it: ";", decimal commas,
# grouping dots and day.month.year dates. The same values in plain form
# (",", ".", ISO dates) go to european_plain.csv, row for row, so that the
# two reads can be compared.
european_texts <- function(v, european) {
  # formatC()'s own big.mark is slow on millions of numbers; a regular
  # expression puts the dots between the groups of the integer digits.
  number <- function(x, digits) {
    text <- formatC(x, format = "f", digits = digits)
    if (european)
      text <- gsub("(?<=\\d)(?=(\\d{3})+(,|$))", ".", sub(".", ",", text, fixed = TRUE), perl = TRUE)
    ifelse(is.na(x), "NA", text)
  }
  data.frame(id = v$id, amount = number(v$amount, 2), price = number(v$price, 3),
             quantity = number(v$quantity, 0),
             day = format(v$day, if (european) "%d.%m.%Y" else "%Y-%m-%d"), name = v$name,
             stringsAsFactors = FALSE)
}

make_european <- function(n, first) european_texts(make_european_values(n, first), TRUE)

sets <- list(mixed = make_mixed, numbers = make_numbers, longdoubles = make_longdoubles,
             strings = make_strings, wide = make_wide, multiline = make_multiline,
             dates = make_dates, european = make_european)
if (length(args) >= 3) sets <- sets[strsplit(args[[3]], ",")[[1]]]

# Sets of a fixed number of rows, whatever the size asked for.
fixed_rows <- c(dates = 1e6)

# Whether a set has been written in full, after `rows` rows.
complete <- function(name, path, rows) {
  if (name %in% names(fixed_rows)) return(rows >= fixed_rows[[name]])
  file.exists(path) && file.size(path) >= target_mb * 1e6
}

for (name in names(sets)) {
  path <- file.path(dir, paste0(name, ".csv"))
  # A set of fixed rows, once written, is complete.
  if (file.exists(path) && complete(name, path, if (name %in% names(fixed_rows)) Inf else 0)) next
  set.seed(20261216)
  unlink(path)
  first <- 1L
  append <- FALSE
  plain_path <- file.path(dir, "european_plain.csv")
  while (!complete(name, path, first - 1L)) {
    if (name == "european") {
      values <- make_european_values(chunk_rows, first)
      chunk <- european_texts(values, TRUE)
      fwrite(chunk, path, append = append, col.names = !append, quote = FALSE, sep = ";")
      fwrite(european_texts(values, FALSE), plain_path, append = append, col.names = !append,
             quote = FALSE)
    } else {
      chunk <- sets[[name]](chunk_rows, first)
      fwrite(chunk, path, append = append, col.names = !append, na = "NA", quote = "auto")
    }
    append <- TRUE
    first <- first + nrow(chunk)
  }
  cat(sprintf("%-10s %8.1f MB\n", name, file.size(path) / 1e6))
}
