# What the benchmark scripts share, sourced by each of them after it has set
# `here` (its own folder): the settings they take from the environment
# (BENCH_DIR, the data folder, default a temporary one; BENCH_MB, the size
# of each data set, default 100; BENCH_REPS, runs per reader, default 3),
# Rscript, and the generated data sets.

env <- function(name, default) {
  value <- Sys.getenv(name)
  if (nzchar(value)) value else default
}
data_dir <- env("BENCH_DIR", file.path(tempdir(), "tolvar-bench"))
megabytes <- as.numeric(env("BENCH_MB", "100"))
reps <- as.integer(env("BENCH_REPS", "3"))
rscript <- file.path(R.home("bin"), "Rscript")

# Makes the data sets that are not there yet.
generate_data_sets <- function() {
  if (system2(rscript, c(file.path(here, "generate.R"), data_dir, megabytes)) != 0)
    stop("data generation failed")
}
