# Runs one reader once in this fresh R process over the inputs of the
# several-inputs and chunked benchmarks, and prints one line: seconds, peak
# resident memory beyond start-up (bytes), result size, processor seconds.
#   Rscript bench/run_many.R <reader> <data folder> [save.rds]
# The folder holds mixed.csv and many/part01.csv ... many/part20.csv with
# many/all.csv, their concatenation (see many_bench.R).

args <- commandArgs(trailingOnly = TRUE)
reader <- args[[1]]
dir <- args[[2]]
save_to <- if (length(args) >= 3) args[[3]] else ""
threads <- parallel::detectCores()

here <- normalizePath(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))))
source(file.path(here, "measure.R"))

files <- sort(list.files(file.path(dir, "many"), pattern = "^part[0-9]+[.]csv$", full.names = TRUE))
concatenated <- file.path(dir, "many", "all.csv")
mixed <- file.path(dir, "mixed.csv")
CHUNK <- 100000L

# A chunk callback that looks at every chunk, as a summary would.
rows_seen <- 0
count_rows <- function(chunk, pos) rows_seen <<- rows_seen + nrow(chunk)

readers <- list(
  tolvar_files = function() tolvar::read_csv(files),
  tolvar_concatenated = function() tolvar::read_csv(concatenated),
  vroom_files = function() vroom::vroom(files, delim = ",", altrep = FALSE, num_threads = 1L,
                                        progress = FALSE, show_col_types = FALSE),
  vroom_files_all = function() vroom::vroom(files, delim = ",", altrep = FALSE,
                                            num_threads = threads, progress = FALSE,
                                            show_col_types = FALSE),
  rbindlist_fread_1 = function() {
    data.table::rbindlist(lapply(files, data.table::fread, nThread = 1L, showProgress = FALSE))
  },
  rbindlist_fread_all = function() {
    data.table::rbindlist(lapply(files, data.table::fread, nThread = threads, showProgress = FALSE))
  },
  tolvar_whole = function() tolvar::read_csv(mixed),
  tolvar_chunked = function() {
    tolvar::read_csv_chunked(mixed, count_rows, chunk_size = CHUNK)
    rows_seen
  },
  readr_chunked = function() {
    readr::read_csv_chunked(mixed, readr::SideEffectChunkCallback$new(count_rows),
                            chunk_size = CHUNK, progress = FALSE, show_col_types = FALSE)
    rows_seen
  }
)
pkg <- c(tolvar_files = "tolvar", tolvar_concatenated = "tolvar", vroom_files = "vroom",
         vroom_files_all = "vroom",
         rbindlist_fread_1 = "data.table", rbindlist_fread_all = "data.table",
         tolvar_whole = "tolvar", tolvar_chunked = "tolvar", readr_chunked = "readr")[[reader]]
measure_read(pkg, readers[[reader]], save_to)
