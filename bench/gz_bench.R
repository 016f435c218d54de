# A gzip-compressed input: the mixed set's .gz read by tolvar, against its
# read of the plain file, fread and readr on the same .gz, and the time
# gzip -dc takes to decompress it to /dev/null. Also the peak memory of the
# plain and the .gz reads, and the .gz read with the progress bar on.
#   Rscript bench/gz_bench.R         (make bench-gz)
# Environment: BENCH_DIR, BENCH_MB and BENCH_REPS as for read_bench.R.

here <- normalizePath(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))))
source(file.path(here, "settings.R"))

generate_data_sets()
mixed <- file.path(data_dir, "mixed.csv")
gz <- file.path(data_dir, "mixed.csv.gz")
if (!file.exists(gz) && system2("sh", c("-c", shQuote(sprintf("gzip -c %s > %s", mixed, gz)))) != 0)
  stop("gzip failed")

# seconds and peak resident memory (bytes) of one read in a fresh R
run_once <- function(reader, file) {
  out <- system2(rscript, c(file.path(here, "run_reader.R"), reader, file), stdout = TRUE,
                 stderr = FALSE)
  as.numeric(strsplit(tail(out, 1), " ")[[1]])[1:2]
}
decompress_once <- function() {
  system.time(system2("sh", c("-c", shQuote(sprintf("gzip -dc %s > /dev/null", gz)))))[["elapsed"]]
}

cases <- list(
  list("plain", "tolvar", mixed),
  list(".gz", "tolvar", gz),
  list(".gz, progress on", "tolvar_progress", gz),
  list(".gz", "fread_1", gz),
  list(".gz", "fread_all", gz),
  list(".gz", "readr", gz)
)
seconds <- peak <- matrix(NA_real_, reps, length(cases))
gunzip <- numeric(reps)
for (rep in seq_len(reps)) {
  gunzip[rep] <- decompress_once()
  cat(sprintf("gzip -dc > /dev/null       run %d: %.3f s\n", rep, gunzip[rep]))
  for (k in seq_along(cases)) {
    result <- run_once(cases[[k]][[2]], cases[[k]][[3]])
    seconds[rep, k] <- result[1]
    peak[rep, k] <- result[2]
    cat(sprintf("%-18s %-16s run %d: %.3f s, peak %.0f MiB\n", cases[[k]][[1]], cases[[k]][[2]],
                rep, result[1], result[2] / 2^20))
  }
}
median_s <- apply(seconds, 2, median)
median_peak <- apply(peak, 2, median) / 2^20
gunzip_s <- median(gunzip)
md <- c(
  sprintf("# gzip input benchmark (%s, %.0f MB mixed set, %.0f MB compressed, median of %d runs)",
          format(Sys.time(), "%Y-%m-%d %H:%M"), file.size(mixed) / 1e6, file.size(gz) / 1e6, reps),
  "",
  "| input | reader | seconds | peak MiB |",
  "|---|---|---:|---:|",
  sprintf("| %s | %s | %.3f | %.0f |", vapply(cases, `[[`, "", 1), vapply(cases, `[[`, "", 2),
          median_s, median_peak),
  sprintf("| .gz | gzip -dc > /dev/null | %.3f | |", gunzip_s),
  "",
  sprintf("- .gz read: %.3f s; target at most plain + 1.3 x gzip -dc = %.3f s",
          median_s[2], median_s[1] + 1.3 * gunzip_s),
  sprintf("- .gz read against fread (1 thread / all) and readr on the same .gz: %.2f / %.2f / %.2f times their speed",
          median_s[4] / median_s[2], median_s[5] / median_s[2], median_s[6] / median_s[2]),
  sprintf("- peak memory: .gz %.0f MiB against plain %.0f MiB (target: plain + 32 MiB)",
          median_peak[2], median_peak[1]),
  sprintf("- progress bar on: %.3f s against %.3f s", median_s[3], median_s[2]))
dir.create(file.path(here, "results"), showWarnings = FALSE)
writeLines(md, file.path(here, "results", "gz_bench.md"))
writeLines(md)
