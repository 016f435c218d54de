# What the one-read runners share (run_reader.R, run_many.R): the read
# timed and its peak memory measured in this fresh R process, reported as
# one line: seconds, peak resident memory beyond start-up (bytes), result
# size, processor seconds (user and system, all threads). The baseline is
# taken after the reader's package is loaded, so the figure is what the
# read itself costs.

status_kb <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"), value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line)) * 1024
}

# Loads `pkg`, runs `read()` once and prints the line; saves the result
# (as a data frame when it is one) to `save_to` unless that is "".
measure_read <- function(pkg, read, save_to = "") {
  invisible(suppressPackageStartupMessages(loadNamespace(pkg)))
  invisible(gc())
  # Reset the high-water mark so that it measures the read alone.
  try(writeLines("5", "/proc/self/clear_refs"), silent = TRUE)
  baseline <- status_kb("VmRSS")
  start <- proc.time()
  result <- read()
  used <- proc.time() - start
  seconds <- used[["elapsed"]]
  cpu <- used[["user.self"]] + used[["sys.self"]] + used[["user.child"]] + used[["sys.child"]]
  peak <- status_kb("VmHWM") - baseline
  size <- as.numeric(object.size(result))
  if (nzchar(save_to))
    saveRDS(if (is.data.frame(result)) as.data.frame(result) else result, save_to, compress = FALSE)
  cat(sprintf("%.6f %.0f %.0f %.6f\n", seconds, peak, size, cpu))
}
