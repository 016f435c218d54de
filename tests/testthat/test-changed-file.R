# A file rewritten in place while it is read. A watcher process rewrites a
# few bytes of the file, keeping its size, and may put its modification time
# back, so that only the cells' own check can tell. The reader's test hook
# tells the watcher when to act: between the passes, or once the second
# pass has opened the file (and, the file being larger than what the first
# read takes in, before it has read the rewritten row).

# id,amount,flag,name rows; the row whose cells are rewritten comes last,
# well past the first 64 KiB. The first name is NA, so that the text is
# made by a second pass, which reads every cell again (a table the first
# pass keeps whole is read once).
changing_file_rows <- function() {
  n <- 3000
  rows <- sprintf("%d,%d.%02d,%s,name%d", 1400000L + seq_len(n), 100L + seq_len(n),
                  seq_len(n) %% 100L, ifelse(seq_len(n) %% 2L == 0L, "TRUE", "FALSE"), seq_len(n))
  rows[1] <- sub("name1$", "NA", rows[1])
  c("id,amount,flag,name", rows)
}

# Starts the watcher over `path`: when the file `go` appears, it writes
# `bytes` at byte `offset`, keeping the size, puts the modification time
# back when asked, and creates `done`. It gives up after 30 seconds.
start_watcher <- function(path, offset, bytes, restore_time) {
  go <- tempfile()
  done <- tempfile()
  stamp <- tempfile()
  script <- tempfile(fileext = ".sh")
  writeLines(c(
    "i=0",
    "while [ ! -e \"$1\" ]; do i=$((i + 1)); [ $i -gt 3000 ] && exit 1; sleep 0.01; done",
    "touch -r \"$3\" \"$4\"",
    "printf '%s' \"$6\" | dd of=\"$3\" bs=1 seek=\"$5\" conv=notrunc 2>/dev/null",
    "if [ \"$7\" = yes ]; then touch -r \"$4\" \"$3\"; fi",
    "touch \"$2\""), script)
  system2("sh", shQuote(c(script, go, done, path, stamp, offset, bytes,
                          if (restore_time) "yes" else "no")), wait = FALSE)
  list(go = go, done = done, stamp = stamp, script = script)
}

# Reads `path` while the watcher rewrites it at `stage`; the error message,
# or "no error".
read_while_rewritten <- function(path, offset, bytes, restore_time, stage, ...) {
  watcher <- start_watcher(path, offset, bytes, restore_time)
  on.exit(unlink(unlist(watcher)))
  hook <- function(at) {
    if (at != stage) return()
    file.create(watcher$go)
    deadline <- Sys.time() + 30
    while (!file.exists(watcher$done) && Sys.time() < deadline) Sys.sleep(0.01)
  }
  old <- options(tolvar.internal_test_hook = hook)
  on.exit(options(old), add = TRUE)
  tryCatch({
    read_csv(path, ...)
    "no error"
  }, error = conditionMessage)
}

test_that("a file rewritten in place between the passes or during the second is an error", {
  rows <- changing_file_rows()
  n <- length(rows)
  last <- strsplit(rows[n], ",")[[1]]
  start <- sum(nchar(rows[-n], "bytes") + 1)  # byte offset of the last row
  at <- function(field) start + sum(nchar(last[seq_len(field - 1)], "bytes") + 1)
  same_size <- function(text, field) {
    stopifnot(nchar(text) == nchar(last[field]))
    text
  }
  # field rewritten, new text, modification time put back, stage, col_types
  cases <- list(
    list(1, "X400000", TRUE, "between passes", NULL),      # an integer that is no longer one
    list(2, "X", TRUE, "between passes", NULL),            # a double that is no longer one
    list(3, "TRUX", TRUE, "between passes", NULL),         # a logical that is no longer one
    list(1, "X400000", TRUE, "second pass opened", NULL),  # the cell check during the second pass
    list(2, "X", TRUE, "second pass opened", NULL),
    list(1, "9400000", FALSE, "between passes", NULL),     # a value that still fits: the time
    list(1, "9400000", FALSE, "second pass opened", NULL), # at the open, and at the end
    list(1, "X400000", TRUE, "between passes", c(id = "integer64")),
    list(1, "X400000", TRUE, "between passes", c(id = "double")),
    # no longer UTF-8, in text the first pass kept (an integer64 column
    # takes a second pass)
    list(4, "\xff", TRUE, "between passes", c(name = "character", id = "integer64"))
  )
  for (case in cases) {
    path <- tempfile(fileext = ".csv")
    writeLines(rows, path)
    field <- case[[1]]
    bytes <- case[[2]]
    # a one-byte rewrite overwrites the field's first byte
    if (nchar(bytes, "bytes") != 1) same_size(bytes, field)
    msg <- read_while_rewritten(path, at(field), bytes, case[[3]], case[[4]],
                                col_types = case[[5]])
    expect_identical(msg, paste0("CSV file changed while it was being read: ", path),
                     info = paste(field, bytes, case[[4]]))
    unlink(path)
  }
})

test_that("a file of numbers alone, read once, is still refused when its time changed after", {
  rows <- changing_file_rows()
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  writeLines(rows, path)
  start <- sum(nchar(rows[-length(rows)], "bytes") + 1)
  msg <- read_while_rewritten(path, start, "9", FALSE, "between passes",
                              col_select = c("id", "amount"))
  expect_identical(msg, paste0("CSV file changed while it was being read: ", path))
})

test_that("the test hook leaves an unchanged file's read as it is", {
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  rows <- changing_file_rows()
  writeLines(rows, path)
  stages <- character()
  old <- options(tolvar.internal_test_hook = function(at) stages <<- c(stages, at))
  on.exit(options(old), add = TRUE)
  df <- read_csv(path)
  expect_identical(stages, c("between passes", "second pass opened"))
  expect_identical(nrow(df), length(rows) - 1L)
  expect_identical(df$id[nrow(df)], 1400000L + nrow(df))
})
