# Converting a column of a million dates (and date-times with milliseconds):
# tolvar's reader against as.Date / as.POSIXct on the same character
# vector already in memory. The reader's figure includes reading the file,
# so it overstates the conversion; the same file read as character is shown
# beside it. Times are processor seconds (user and system), which a busy
# machine disturbs less than wall-clock time.
#   Rscript bench/convert_dates.R            (make bench)
# Writes bench/results/convert_dates.md. BENCH_REPS runs each (default 3).

here <- normalizePath(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))))
reps <- as.integer(if (nzchar(Sys.getenv("BENCH_REPS"))) Sys.getenv("BENCH_REPS") else "3")
n <- 1e6
set.seed(20261216)
days <- format(as.Date("1900-01-01") + sample.int(73000L, n, replace = TRUE), "%Y-%m-%d")
times <- format(.POSIXct(runif(n, -2e9, 4e9), tz = "UTC"), "%Y-%m-%dT%H:%M:%OS3")

median_seconds <- function(run) {
  median(replicate(reps, sum(system.time(run())[c("user.self", "sys.self")])))
}

measure <- function(label, texts, type, convert) {
  file <- tempfile(fileext = ".csv")
  writeLines(c("x", texts), file)
  in_r <- median_seconds(function() convert(texts))
  as_type <- median_seconds(function() tolvar::read_csv(file, col_types = type))
  as_text <- median_seconds(function() tolvar::read_csv(file, col_types = "character"))
  stopifnot(identical(tolvar::read_csv(file, col_types = type)$x, convert(texts)))
  unlink(file)
  sprintf("| %s | %.3f | %.3f | %.3f | %.1f |", label, in_r, as_type, as_text, in_r / as_type)
}

rows <- c(
  measure("date: as.Date(x)", days, "date", function(x) as.Date(x)),
  measure("datetime: as.POSIXct(x, tz = \"UTC\", format = \"%Y-%m-%dT%H:%M:%OS\")", times, "datetime",
          function(x) as.POSIXct(x, tz = "UTC", format = "%Y-%m-%dT%H:%M:%OS")))
md <- c(
  sprintf("# Converting %g dates and date-times (%s, median of %d runs)", n,
          format(Sys.time(), "%Y-%m-%d %H:%M"), reps),
  "",
  "Processor seconds. The reader reads a one-column file, so its time includes the reading; 'as character' is the same file read into strings instead.",
  "",
  "| conversion | R on the vector s | read_csv typed s | read_csv as character s | R / read_csv typed |",
  "|---|---:|---:|---:|---:|",
  rows)
dir.create(file.path(here, "results"), showWarnings = FALSE)
writeLines(md, file.path(here, "results", "convert_dates.md"))
writeLines(md)
