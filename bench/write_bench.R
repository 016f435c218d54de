# Compares tolvar::write_csv with data.table::fwrite and readr::write_csv on
# the data frames of the read benchmark's sets, and its .gz output with the
# plain write followed by gzip on the same bytes.
#   Rscript bench/write_bench.R           (make bench-write)
# Environment: BENCH_DIR, BENCH_MB, BENCH_REPS (default 5 here), BENCH_SETS
# and BENCH_WRITERS (comma-separated subsets).
# Every write is a fresh R process that loads the data frame (read by
# tolvar from the set's CSV, saved as .rds) before its clock starts; the
# writers take turns within each round. Outputs go to BENCH_DIR, on local
# disk, and are removed after each run.

here <- normalizePath(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))))
source(file.path(here, "settings.R"))
reps <- as.integer(env("BENCH_REPS", "5"))
sets <- strsplit(env("BENCH_SETS", "mixed,numbers,longdoubles,strings,wide,multiline,dates"), ",")[[1]]
writers <- strsplit(env("BENCH_WRITERS", "tolvar,tolvar_1,fwrite,readr,tolvar_gz"), ",")[[1]]
writers <- writers[writers != "readr" | requireNamespace("readr", quietly = TRUE)]
results_dir <- file.path(here, "results")
dir.create(results_dir, showWarnings = FALSE)

status <- system2(rscript, c(file.path(here, "generate.R"), data_dir, megabytes, paste(sets, collapse = ",")))
if (status != 0) stop("data generation failed")

frame_of <- function(set) {
  rds <- file.path(data_dir, paste0(set, "-frame.rds"))
  if (!file.exists(rds)) {
    types <- if (set == "dates") c("integer", "date", "datetime", "double")
    saveRDS(tolvar::read_csv(file.path(data_dir, paste0(set, ".csv")), col_types = types,
                             progress = FALSE), rds, compress = FALSE)
  }
  rds
}

run_once <- function(writer, rds, out) {
  on.exit(unlink(out))
  res <- system2(rscript, c(file.path(here, "run_writer.R"), writer, rds, out), stdout = TRUE,
                 stderr = FALSE)
  fields <- as.numeric(strsplit(tail(res, 1), " ")[[1]])
  if (length(fields) != 4 || anyNA(fields)) stop("writer ", writer, " failed on ", rds)
  fields
}

gzip_once <- function(rds) {
  plain <- file.path(data_dir, "gzip-input.csv")
  on.exit(unlink(plain))
  system2(rscript, c(file.path(here, "run_writer.R"), "tolvar", rds, plain),
                           stdout = TRUE, stderr = FALSE)
  system.time(system2("sh", c("-c", shQuote(sprintf("gzip -c %s > /dev/null", plain)))))[["elapsed"]]
}

rows <- list()
for (set in sets) {
  rds <- frame_of(set)
  timings <- list()
  gzip_seconds <- numeric()
  for (rep in seq_len(reps)) {
    for (writer in writers) {
      out <- file.path(data_dir, paste0("written-", writer, if (writer == "tolvar_gz") ".csv.gz" else ".csv"))
      timings[[writer]] <- rbind(timings[[writer]], run_once(writer, rds, out))
      cat(sprintf("%-10s %-10s run %d: %.3f s\n", set, writer, rep, tail(timings[[writer]][, 1], 1)))
    }
    if ("tolvar_gz" %in% writers) gzip_seconds <- c(gzip_seconds, gzip_once(rds))
  }
  for (writer in writers) {
    t <- timings[[writer]]
    rows[[length(rows) + 1]] <- data.frame(
      data_set = set, writer = writer, seconds = median(t[, 1]), cpu_seconds = median(t[, 4]),
      peak_mib = max(t[, 2]) / 2^20, output_mb = t[1, 3] / 1e6, runs = nrow(t),
      gzip_seconds = if (length(gzip_seconds)) median(gzip_seconds) else NA_real_,
      stringsAsFactors = FALSE)
  }
}
table <- do.call(rbind, rows)
base <- function(writer) table$seconds[table$writer == writer][match(table$data_set, table$data_set[table$writer == writer])]
table$vs_fwrite <- if ("fwrite" %in% writers) base("fwrite") / table$seconds else NA
table$vs_readr <- if ("readr" %in% writers) base("readr") / table$seconds else NA
# .gz against the plain write plus gzip on the same bytes: below 1.3 meets the target.
table$gz_vs_plain_plus_gzip <- ifelse(table$writer == "tolvar_gz",
                                      table$seconds / (base("tolvar") + table$gzip_seconds), NA)

md <- c(
  sprintf("# write_csv benchmark (%s, %d cores, median of %d runs, %s MB sets)",
          format(Sys.time(), "%Y-%m-%d %H:%M"), parallel::detectCores(), reps, megabytes),
  "",
  "Seconds are wall-clock, data frame already in memory, output to local disk. Speed ratios above 1 mean tolvar's write is faster than that writer's. tolvar and fwrite use all cores, tolvar_1 one thread, readr its default. gz ratio: the .gz write against the plain write plus `gzip -c` of the same bytes (target at most 1.3). Peak is resident memory beyond the loaded data frame.",
  "",
  "| data set | writer | seconds | CPU s | vs fwrite | vs readr | gz / (plain + gzip) | peak MiB | output MB |",
  "|---|---|---:|---:|---:|---:|---:|---:|---:|",
  sprintf("| %s | %s | %.3f | %.3f | %.2f | %.2f | %s | %.0f | %.1f |", table$data_set, table$writer,
          table$seconds, table$cpu_seconds, table$vs_fwrite, table$vs_readr,
          ifelse(is.na(table$gz_vs_plain_plus_gzip), "", sprintf("%.2f", table$gz_vs_plain_plus_gzip)),
          table$peak_mib, table$output_mb))
writeLines(md, file.path(results_dir, "write_bench.md"))
writeLines(md)
