# Helpers shared by the tests: CSV text from data frames, temporary files,
# and the number of open file descriptors.

# Writes `bytes` (a string, taken byte for byte) to a new temporary file.
csv_file <- function(bytes) {
  path <- tempfile(fileext = ".csv")
  writeBin(charToRaw(bytes), path)
  path
}

# One string of lines joined by LF, with a final LF.
lines <- function(...) paste0(paste(c(...), collapse = "\n"), "\n")

# Quotes a string for CSV: doubled quotes inside, quotes around.
csv_quote <- function(x) paste0('"', gsub('"', '""', x, fixed = TRUE), '"')

# NA cells of a column; NaN is a value, not NA.
is_na_value <- function(x) if (is.double(x)) is.na(x) & !is.nan(x) else is.na(x)

# The cell texts of a column: strings quoted, NA (not NaN) as NA.
format_cells <- function(col) {
  switch(typeof(col),
    logical = ifelse(col, "TRUE", "FALSE"),
    integer = ifelse(is.na(col), NA, as.character(col)),
    double = ifelse(is_na_value(col), NA, sprintf("%.17g", col)),
    character = ifelse(is.na(col), NA, csv_quote(col))
  )
}

# CSV text with a header row from a list of cell-text columns (NA cells are
# written as `na`).
write_cells <- function(cells, col_names, na = "<NA>", eol = "\n") {
  cells <- lapply(cells, function(col) ifelse(is.na(col), na, col))
  header <- paste(csv_quote(col_names), collapse = ",")
  rows <- if (length(cells[[1]]) == 0) character() else do.call(paste, c(unname(cells), sep = ","))
  paste0(paste(c(header, rows), collapse = eol), eol)
}

# CSV text of a data frame with a header row.
write_csv_text <- function(df, na = "<NA>", eol = "\n") {
  write_cells(lapply(df, format_cells), names(df), na = na, eol = eol)
}

# Number of file descriptors this process holds open (Linux only).
open_fd_count <- function() length(list.files("/proc/self/fd"))

# Virtual memory of this process in MiB (Linux only).
virtual_memory_mib <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", status[startsWith(status, "VmSize:")])) / 1024
}

# Evaluates `expr` under an elapsed-time limit, which R raises from
# R_CheckUserInterrupt as it raises an interrupt; gives the value, or the
# message when the limit stopped it. The limit is lifted inside the handler's
# reach: a read that ends just after the limit passed would otherwise meet it
# at the very call that lifts it, outside any handler.
with_time_limit <- function(seconds, expr) {
  on.exit(setTimeLimit(elapsed = Inf))
  tryCatch({
    setTimeLimit(elapsed = seconds, transient = TRUE)
    value <- expr
    setTimeLimit(elapsed = Inf)
    value
  }, error = function(e) conditionMessage(e))
}

skip_without_proc_fd <- function() {
  if (!dir.exists("/proc/self/fd")) skip("no /proc/self/fd on this system")
}

# Same doubles, bit for bit (NA and NaN payloads and the sign of zero too).
same_bits <- function(x, y) {
  length(x) == length(y) && identical(writeBin(x, raw()), writeBin(y, raw()))
}
