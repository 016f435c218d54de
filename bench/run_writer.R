# Runs one writer once over one data frame in this fresh R process and
# prints one line: seconds, peak resident memory beyond the data frame
# loaded (bytes), bytes written, processor seconds (all threads).
#   Rscript bench/run_writer.R <writer> <frame.rds> <output file>
# The data frame is loaded before the clock starts: the figures are what
# the write itself costs.

args <- commandArgs(trailingOnly = TRUE)
writer <- args[[1]]
frame <- readRDS(args[[2]])
out <- args[[3]]
threads <- parallel::detectCores()

status_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line)) * 1024
}

writers <- list(
  tolvar = function(x, f) tolvar::write_csv(x, f, threads = threads, progress = FALSE),
  tolvar_1 = function(x, f) tolvar::write_csv(x, f, threads = 1L, progress = FALSE),
  tolvar_gz = function(x, f) tolvar::write_csv(x, f, threads = threads, progress = FALSE),
  fwrite = function(x, f) data.table::fwrite(x, f, nThread = threads, showProgress = FALSE),
  readr = function(x, f) readr::write_csv(x, f, num_threads = threads, progress = FALSE)
)
pkg <- c(tolvar = "tolvar", tolvar_1 = "tolvar", tolvar_gz = "tolvar", fwrite = "data.table",
         readr = "readr")[[writer]]
invisible(suppressPackageStartupMessages(loadNamespace(pkg)))
invisible(gc())
try(writeLines("5", "/proc/self/clear_refs"), silent = TRUE)
baseline <- status_kb("VmRSS")

start <- proc.time()
writers[[writer]](frame, out)
used <- proc.time() - start
cpu <- used[["user.self"]] + used[["sys.self"]] + used[["user.child"]] + used[["sys.child"]]
cat(sprintf("%.6f %.0f %.0f %.6f\n", used[["elapsed"]], status_kb("VmHWM") - baseline,
            file.size(out), cpu))
