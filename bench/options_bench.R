# Reading options against full reads: 10 of the wide set's 1,000 columns
# (tolvar's col_select against fread's select), and a Latin-1 copy of the
# mixed set against its UTF-8 read.
#   Rscript bench/options_bench.R         (make bench-options)
# Environment: BENCH_DIR, BENCH_MB and BENCH_REPS as for read_bench.R.

here <- normalizePath(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))))
source(file.path(here, "settings.R"))

generate_data_sets()
mixed <- file.path(data_dir, "mixed.csv")
latin1 <- file.path(data_dir, "mixed-latin1.csv")
if (!file.exists(latin1)) {
  text <- readLines(mixed, encoding = "UTF-8")
  writeLines(iconv(text, "UTF-8", "latin1", sub = "?"), latin1, useBytes = TRUE)
}

run_once <- function(reader, file) {
  out <- system2(rscript, c(file.path(here, "run_reader.R"), reader, file), stdout = TRUE,
                 stderr = FALSE)
  as.numeric(strsplit(tail(out, 1), " ")[[1]])[[1]]
}

cases <- list(
  list("wide, all 1,000 columns", "tolvar", "wide.csv"),
  list("wide, 10 columns", "tolvar_select", "wide.csv"),
  list("wide, 10 columns", "fread_select_1", "wide.csv"),
  list("wide, 10 columns", "fread_select_all", "wide.csv"),
  list("mixed, UTF-8", "tolvar", "mixed.csv"),
  list("mixed, Latin-1", "tolvar_latin1", "mixed-latin1.csv")
)
seconds <- matrix(NA_real_, reps, length(cases))
for (rep in seq_len(reps)) {
  for (k in seq_along(cases)) {
    seconds[rep, k] <- run_once(cases[[k]][[2]], file.path(data_dir, cases[[k]][[3]]))
    cat(sprintf("%-26s %-18s run %d: %.3f s\n", cases[[k]][[1]], cases[[k]][[2]], rep, seconds[rep, k]))
  }
}
median_s <- apply(seconds, 2, median)
md <- c(
  sprintf("# Reading options benchmark (%s, median of %d runs)", format(Sys.time(), "%Y-%m-%d %H:%M"), reps),
  "",
  "| case | reader | seconds |",
  "|---|---|---:|",
  sprintf("| %s | %s | %.3f |", vapply(cases, `[[`, "", 1), vapply(cases, `[[`, "", 2), median_s),
  "",
  sprintf("- selecting 10 of 1,000 columns: %.1f times faster than reading all; %.2f times fread's speed with 1 thread, %.2f with all threads",
          median_s[1] / median_s[2], median_s[3] / median_s[2], median_s[4] / median_s[2]),
  sprintf("- Latin-1 read: %.2f times the UTF-8 read", median_s[6] / median_s[5]))
dir.create(file.path(here, "results"), showWarnings = FALSE)
writeLines(md, file.path(here, "results", "options_bench.md"))
writeLines(md)
