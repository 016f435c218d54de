# Runs one reader once over one file in this fresh R process and prints one
# line: seconds, peak resident memory beyond start-up (bytes), result size,
# processor seconds (user and system, all threads).
#   Rscript bench/run_reader.R <reader> <file> [save.rds]
# The resident-memory baseline is taken after the reader's package is loaded,
# so the figure is what the read itself costs.

args <- commandArgs(trailingOnly = TRUE)
reader <- args[[1]]
file <- args[[2]]
save_to <- if (length(args) >= 3) args[[3]] else ""
here <- normalizePath(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))))
source(file.path(here, "settings.R"))
source(file.path(here, "measure.R"))
# "All threads": every processor, or BENCH_THREADS of them, so that a
# machine with many processors can also be measured as a smaller one
# (run under taskset with as many processors).
threads <- as.integer(env("BENCH_THREADS", parallel::detectCores()))

# The dates set is read with its types given: id, date, date-time, number.
# fread finds them itself (IDate and POSIXct).
dates_set <- basename(file) == "dates.csv"
tolvar_types <- if (dates_set) c("integer", "date", "datetime", "double")
# A function, so that no other reader's process loads readr.
readr_types <- function() {
  if (dates_set) readr::cols(readr::col_integer(), readr::col_date(), readr::col_datetime(), readr::col_double())
}

# The European set (";", decimal commas, grouping dots, day.month.year) is
# read with each reader's own options for it; tolvar_plain reads the same
# values in plain form, from its twin file.
european_set <- basename(file) == "european.csv"
european_locale <- function() {
  readr::locale(decimal_mark = ",", grouping_mark = ".", date_format = "%d.%m.%Y")
}
tolvar_european <- function(f, threads) {
  tolvar::read_csv(f, delim = ";", decimal_mark = ",", grouping_mark = ".",
                   date_format = "%d.%m.%Y", guess_dates = TRUE, threads = threads)
}
read_european <- list(
  tolvar = function(f) tolvar_european(f, 1L),
  tolvar_1 = function(f) tolvar_european(f, 1L),
  tolvar_all = function(f) tolvar_european(f, threads),
  tolvar_plain = function(f) tolvar::read_csv(sub("european", "european_plain", f),
                                              guess_dates = TRUE, threads = 1L),
  fread_1 = function(f) data.table::fread(f, sep = ";", dec = ",", nThread = 1L,
                                          showProgress = FALSE),
  fread_all = function(f) data.table::fread(f, sep = ";", dec = ",", nThread = threads,
                                            showProgress = FALSE),
  readr = function(f) readr::read_csv2(f, locale = european_locale(), lazy = FALSE,
                                       num_threads = 1L, progress = FALSE, show_col_types = FALSE),
  vroom = function(f) vroom::vroom(f, delim = ";", locale = european_locale(), altrep = FALSE,
                                   num_threads = 1L, progress = FALSE, show_col_types = FALSE),
  read.csv = function(f) utils::read.csv2(f)
)

# Ten columns spread over the file, for the readers that select columns.
selected_columns <- function(f) {
  ncol <- length(strsplit(readLines(f, n = 1), ",", fixed = TRUE)[[1]])
  unique(round(seq(1, ncol, length.out = 10)))
}

readers <- list(
  tolvar = function(f) tolvar::read_csv(f, col_types = tolvar_types),
  tolvar_1 = function(f) tolvar::read_csv(f, col_types = tolvar_types, threads = 1L),
  tolvar_all = function(f) tolvar::read_csv(f, col_types = tolvar_types, threads = threads),
  fread_1 = function(f) data.table::fread(f, nThread = 1L, showProgress = FALSE),
  fread_all = function(f) data.table::fread(f, nThread = threads, showProgress = FALSE),
  readr = function(f) readr::read_csv(f, lazy = FALSE, num_threads = 1L, progress = FALSE,
                                      col_types = readr_types(), show_col_types = FALSE),
  vroom = function(f) vroom::vroom(f, delim = ",", altrep = FALSE, num_threads = 1L,
                                   progress = FALSE, show_col_types = FALSE),
  readr_all = function(f) readr::read_csv(f, lazy = FALSE, num_threads = threads, progress = FALSE,
                                          col_types = readr_types(), show_col_types = FALSE),
  vroom_all = function(f) vroom::vroom(f, delim = ",", altrep = FALSE, num_threads = threads,
                                       progress = FALSE, show_col_types = FALSE),
  read.csv = function(f) utils::read.csv(f),
  tolvar_select = function(f) tolvar::read_csv(f, col_select = selection),
  fread_select_1 = function(f) data.table::fread(f, select = selection, nThread = 1L,
                                                 showProgress = FALSE),
  fread_select_all = function(f) data.table::fread(f, select = selection, nThread = threads,
                                                   showProgress = FALSE),
  tolvar_latin1 = function(f) tolvar::read_csv(f, encoding = "latin1"),
  tolvar_progress = function(f) tolvar::read_csv(f, progress = TRUE),
  tolvar_plain = function(f) tolvar::read_csv(f)
)
if (european_set) readers[names(read_european)] <- read_european
pkg <- c(tolvar = "tolvar", tolvar_1 = "tolvar", tolvar_all = "tolvar", fread_1 = "data.table",
         fread_all = "data.table", readr = "readr", vroom = "vroom", readr_all = "readr",
         vroom_all = "vroom", read.csv = "utils", tolvar_select = "tolvar",
         fread_select_1 = "data.table", fread_select_all = "data.table",
         tolvar_latin1 = "tolvar", tolvar_progress = "tolvar", tolvar_plain = "tolvar")[[reader]]
selection <- if (grepl("select", reader)) selected_columns(file) else NULL
measure_read(pkg, function() readers[[reader]](file), save_to)
