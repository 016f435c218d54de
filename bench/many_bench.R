# Several inputs and chunked reads, each run in a fresh R process:
# - 20 files of 5 MB (the mixed set cut into 20 pieces, each with the
#   header) read by tolvar::read_csv(files), against vroom(files) (altrep
#   off, 1 thread and all), rbindlist(lapply(files, fread)) (1 thread and all), and
#   tolvar's read of the same rows as one file;
# - read_csv_chunked over the mixed set in chunks of 100,000 rows against
#   read_csv of the whole file and readr::read_csv_chunked.
#   Rscript bench/many_bench.R         (make bench-many)
# Environment: BENCH_DIR, BENCH_MB and BENCH_REPS as for read_bench.R;
# BENCH_MANY_READERS (comma-separated subset of the readers).

here <- normalizePath(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))))
source(file.path(here, "settings.R"))
if (system2(rscript, c(file.path(here, "generate.R"), data_dir, megabytes, "mixed")) != 0)
  stop("data generation failed")
mixed <- file.path(data_dir, "mixed.csv")

# The first 100 MB of the mixed set (a row never spans lines there) in 20
# pieces, each with the header, and the same rows as one file.
many_dir <- file.path(data_dir, "many")
if (!file.exists(file.path(many_dir, "all.csv"))) {
  dir.create(many_dir, showWarnings = FALSE)
  con <- file(mixed, "rb")
  header <- readLines(con, n = 1)
  lines <- readLines(con, n = -1)
  close(con)
  keep <- cumsum(as.numeric(nchar(lines, type = "bytes")) + 1) <= 100e6
  lines <- lines[keep]
  pieces <- split(lines, cut(seq_along(lines), 20, labels = FALSE))
  for (k in seq_along(pieces))
    writeLines(c(header, pieces[[k]]), file.path(many_dir, sprintf("part%02d.csv", k)))
  writeLines(c(header, lines), file.path(many_dir, "all.csv"))
}

readers <- strsplit(env("BENCH_MANY_READERS", paste(
  "tolvar_files,tolvar_concatenated,vroom_files,vroom_files_all,rbindlist_fread_1,rbindlist_fread_all",
  "tolvar_whole,tolvar_chunked,readr_chunked", sep = ",")), ",")[[1]]

run_once <- function(reader, save_to = "") {
  out <- system2(rscript, c(file.path(here, "run_many.R"), reader, data_dir, save_to),
                 stdout = TRUE, stderr = FALSE)
  fields <- as.numeric(strsplit(tail(out, 1), " ")[[1]])
  if (length(fields) != 4 || anyNA(fields)) stop("reader ", reader, " failed")
  fields
}

timings <- list()
for (rep in seq_len(reps)) {
  for (reader in readers) {
    save_to <- if (rep == 1 && grepl("^tolvar_(files|concatenated)$", reader))
      file.path(data_dir, paste0("many-", reader, ".rds")) else ""
    timings[[reader]] <- rbind(timings[[reader]], run_once(reader, save_to))
    cat(sprintf("%-22s run %d: %.3f s, peak %.0f MiB\n", reader, rep,
                tail(timings[[reader]][, 1], 1), tail(timings[[reader]][, 2], 1) / 2^20))
  }
}
med <- function(reader, k) if (is.null(timings[[reader]])) NA_real_ else median(timings[[reader]][, k])
seconds <- vapply(readers, med, 1, k = 1)
peak <- vapply(readers, med, 1, k = 2) / 2^20
cpu <- vapply(readers, med, 1, k = 4)
same <- if (all(c("tolvar_files", "tolvar_concatenated") %in% readers)) {
  identical(readRDS(file.path(data_dir, "many-tolvar_files.rds")),
            readRDS(file.path(data_dir, "many-tolvar_concatenated.rds")))
}
files_mb <- sum(file.size(list.files(many_dir, pattern = "^part", full.names = TRUE))) / 1e6
s <- function(reader) seconds[[reader]]
p <- function(reader) peak[[reader]]
md <- c(
  sprintf("# Several inputs and chunked reads (%s, median of %d runs)",
          format(Sys.time(), "%Y-%m-%d %H:%M"), reps),
  "",
  "Seconds are wall-clock; CPU is processor seconds (all threads); peak is resident memory beyond the R process's start-up.",
  "",
  "| reader | seconds | CPU s | peak MiB |",
  "|---|---:|---:|---:|",
  sprintf("| %s | %.3f | %.3f | %.0f |", readers, seconds, cpu, peak),
  "",
  sprintf("- 20 files (%.0f MB together): tolvar %.3f s; vroom(files) %.3f s with 1 thread (%.2f times tolvar's time), %.3f s with all (%.2f); rbindlist(lapply(files, fread)) %.3f s with 1 thread (%.2f), %.3f s with all (%.2f)",
          files_mb, s("tolvar_files"), s("vroom_files"), s("vroom_files") / s("tolvar_files"),
          s("vroom_files_all"), s("vroom_files_all") / s("tolvar_files"),
          s("rbindlist_fread_1"), s("rbindlist_fread_1") / s("tolvar_files"),
          s("rbindlist_fread_all"), s("rbindlist_fread_all") / s("tolvar_files")),
  sprintf("- peak memory of the 20 files %.0f MiB against the concatenated file %.0f MiB (read in %.3f s); same data frame: %s",
          p("tolvar_files"), p("tolvar_concatenated"), s("tolvar_concatenated"), format(same)),
  sprintf("- read_csv_chunked, chunks of 100,000 rows: %.3f s, %.2f times read_csv of the whole file (%.3f s; target at most 1.2); readr::read_csv_chunked %.3f s (%.2f times tolvar's time)",
          s("tolvar_chunked"), s("tolvar_chunked") / s("tolvar_whole"), s("tolvar_whole"),
          s("readr_chunked"), s("readr_chunked") / s("tolvar_chunked")),
  sprintf("- peak memory of the chunked read %.0f MiB against %.0f MiB for the whole read (%.2f of it; target under 0.2)",
          p("tolvar_chunked"), p("tolvar_whole"), p("tolvar_chunked") / p("tolvar_whole")))
dir.create(file.path(here, "results"), showWarnings = FALSE)
writeLines(md, file.path(here, "results", "many_bench.md"))
writeLines(md)
