# Compares tolvar::read_csv with R's other CSV readers on generated data.
#   Rscript bench/read_bench.R            (make bench)
# Environment: BENCH_DIR (data folder, default a temporary one), BENCH_MB
# (size of each data set, default 100), BENCH_REPS (runs per reader, default 3),
# BENCH_READERS / BENCH_SETS (comma-separated subsets), BENCH_READER_REPS
# (fewer runs for slow readers, e.g. "read.csv=1", the default), BENCH_OUTPUT
# (name of the result files in bench/results, default read_bench),
# BENCH_THREADS (the threads of the "all" readers, default every processor).
# Every run is a fresh R process; the readers take turns within each round so
# that drifts of the machine hit them all alike.

here <- normalizePath(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))))
source(file.path(here, "settings.R"))
readers <- strsplit(env("BENCH_READERS", paste0("tolvar_1,tolvar_all,fread_1,fread_all,readr,readr_all,",
                                                 "vroom,vroom_all,read.csv")), ",")[[1]]
sets <- strsplit(env("BENCH_SETS", "mixed,numbers,longdoubles,strings,wide,multiline,dates,european"), ",")[[1]]
# The reader whose values the others are compared with: tolvar, on one thread.
reference_reader <- intersect(c("tolvar_1", "tolvar", "tolvar_all"), readers)[1]
output <- env("BENCH_OUTPUT", "read_bench")
reader_reps <- function(reader) {
  given <- strsplit(strsplit(env("BENCH_READER_REPS", "read.csv=1"), ",")[[1]], "=")
  for (pair in given) if (length(pair) == 2 && pair[[1]] == reader) return(min(reps, as.integer(pair[[2]])))
  reps
}
results_dir <- file.path(here, "results")
dir.create(results_dir, showWarnings = FALSE)

status <- system2(rscript, c(file.path(here, "generate.R"), data_dir, megabytes, paste(sets, collapse = ",")))
if (status != 0) stop("data generation failed")

run_once <- function(reader, file, save_to) {
  out <- system2(rscript, c(file.path(here, "run_reader.R"), reader, file, save_to),
                 stdout = TRUE, stderr = FALSE)
  fields <- as.numeric(strsplit(tail(out, 1), " ")[[1]])
  if (length(fields) != 4 || anyNA(fields)) stop("reader ", reader, " failed on ", file)
  fields
}

# Which values of a column differ; for doubles also by how much, since
# readers that round decimal text differently from R differ in the last bit.
describe_difference <- function(name, a, b) {
  a <- unclass(a)
  b <- unclass(b)
  differ <- !(is.na(a) & is.na(b)) & (is.na(a) != is.na(b) | a != b)
  differ[is.na(differ)] <- TRUE
  if (is.double(a)) {
    both <- differ & !is.na(a) & !is.na(b) & a != 0
    rel <- if (any(both)) max(abs(a[both] - b[both]) / abs(a[both])) else 0
    sprintf("%s (%d values, relative difference at most %.1e)", name, sum(differ), rel)
  } else {
    sprintf("%s (%d values)", name, sum(differ))
  }
}

same_values <- function(reference, other) {
  if (nrow(reference) != nrow(other) || ncol(reference) != ncol(other)) return("different shape")
  differing <- character()
  compared <- 0L
  for (j in seq_along(reference)) {
    a <- reference[[j]]
    b <- other[[j]]
    if (!identical(typeof(a), typeof(b))) next
    compared <- compared + 1L
    if (!identical(unclass(a), unclass(b))) differing <- c(differing, describe_difference(names(reference)[j], a, b))
  }
  if (length(differing)) paste("differs in", paste(head(differing, 3), collapse = "; "))
  else sprintf("same (%d of %d columns compared)", compared, ncol(reference))
}

rows <- list()
for (set in sets) {
  file <- file.path(data_dir, paste0(set, ".csv"))
  mb <- file.size(file) / 1e6
  timings <- list()
  # The European set is also read in plain form by tolvar, its twin file.
  set_readers <- if (set == "european") c(readers, "tolvar_plain") else readers
  for (rep in seq_len(reps)) {
    for (reader in set_readers[vapply(set_readers, reader_reps, 1L) >= rep]) {
      save_to <- if (rep == 1) file.path(data_dir, paste0(set, "-", reader, ".rds")) else ""
      timings[[reader]] <- rbind(timings[[reader]], run_once(reader, file, save_to))
      cat(sprintf("%-10s %-10s run %d: %.3f s\n", set, reader, rep, tail(timings[[reader]][, 1], 1)))
    }
  }
  reference <- readRDS(file.path(data_dir, paste0(set, "-", reference_reader, ".rds")))
  for (reader in set_readers) {
    check <- if (reader == reference_reader) "reference" else
      same_values(reference, readRDS(file.path(data_dir, paste0(set, "-", reader, ".rds"))))
    t <- timings[[reader]]
    rows[[length(rows) + 1]] <- data.frame(
      data_set = set, megabytes = mb, reader = reader, seconds = median(t[, 1]),
      cpu_seconds = median(t[, 4]), runs = nrow(t),
      peak_mib = max(t[, 2]) / 2^20, result_mib = t[1, 3] / 2^20, values = check,
      stringsAsFactors = FALSE)
  }
  unlink(file.path(data_dir, paste0(set, "-", set_readers, ".rds")))
}
table <- do.call(rbind, rows)
table$mb_per_s <- table$megabytes / table$seconds
ratio_to <- function(reader) {
  base <- table$seconds[table$reader == reader][match(table$data_set, table$data_set[table$reader == reader])]
  base / table$seconds
}
table$speed_vs_fread_1 <- if ("fread_1" %in% readers) ratio_to("fread_1") else NA
table$speed_vs_fread_all <- if ("fread_all" %in% readers) ratio_to("fread_all") else NA

md <- c(
  sprintf("# read_csv benchmark (%s, median of the runs shown)", format(Sys.time(), "%Y-%m-%d %H:%M")),
  "",
  "Seconds are wall-clock; speed ratios above 1 mean the reader is faster than fread with 1 thread / all threads. CPU is processor seconds (user and system, all threads). Peak is resident memory beyond the R process's start-up.",
  "",
  "| data set | MB | reader | runs | seconds | MB/s | vs fread 1 | vs fread all | CPU s | peak MiB | result MiB | values vs tolvar |",
  "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---|",
  sprintf("| %s | %.0f | %s | %d | %.3f | %.0f | %.2f | %.2f | %.3f | %.0f | %.0f | %s |",
          table$data_set, table$megabytes, table$reader, table$runs, table$seconds, table$mb_per_s,
          table$speed_vs_fread_1, table$speed_vs_fread_all, table$cpu_seconds, table$peak_mib,
          table$result_mib, table$values))
writeLines(md, file.path(results_dir, paste0(output, ".md")))
writeLines(md)

png(file.path(results_dir, paste0(output, ".png")), width = 1000, height = 600)
throughput <- tapply(table$mb_per_s, list(factor(table$reader, unique(table$reader)), factor(table$data_set, sets)), identity)
barplot(throughput, beside = TRUE, legend.text = rownames(throughput), ylab = "MB/s",
        main = "CSV read throughput by data set and reader (one core unless noted)",
        args.legend = list(x = "topright", bty = "n"), col = hcl.colors(nrow(throughput), "Dark 3"))
invisible(dev.off())
