# Random, mutated and once-crashing inputs: every call must return a data
# frame (or a sniff list) or stop with one of the reader's own messages, leave
# no file open, and give the same answer for a file and for the same text.

known_messages <- c(
  "^Supply exactly one of 'file' and 'text'$",
  "^Cannot open CSV file: ",
  "^Cannot read CSV file: ",
  "^CSV row [0-9]+ exceeds tolvar's maximum record size of 8388607 bytes$",
  "^CSV row [0-9]+, column [0-9]+( \\(\".*\"\\))? opens a quote that is never closed$",
  "^CSV row [0-9]+ opens a quote that is never closed$",
  "^CSV exceeds tolvar's maximum of 65536 columns$",
  "^CSV row [0-9]+ has [0-9]+ fields?; expected [0-9]+$",
  "^col_types has length [0-9]+ but the CSV has [0-9]+ columns$",
  "^CSV contains (an embedded NUL|invalid UTF-8) at row [0-9]+, column [0-9]+( \\(\".*\"\\))?$",
  "^Cannot parse row [0-9]+, column [0-9]+ \\(\".*\"\\) as (integer|double|logical): \".*\"$",
  "^CSV has more than 2147483647 rows, which is more than a data frame can hold$",
  "^Ran out of memory while parsing CSV (file: .*|text)$",
  "^CSV parser failed while reading (file: .*|text)$",
  "^CSV file changed while it was being read: ",
  "^Internal error: CSV text parsed differently on the second pass$"
)

is_known_error <- function(condition) {
  message <- conditionMessage(condition)
  any(vapply(known_messages, function(p) grepl(p, message, perl = TRUE, useBytes = TRUE), TRUE)) ||
    # Column names may hold line breaks; match those messages across lines.
    any(vapply(known_messages, function(p) grepl(paste0("(?s)", p), message, perl = TRUE, useBytes = TRUE), TRUE))
}

open_descriptors <- function() length(list.files("/proc/self/fd"))

# Some of these inputs read as one column that another delimiter would
# split, which read_csv points out in a warning: only the result counts here.
outcome <- function(call) {
  tryCatch(suppressWarnings(call()), error = function(e) e)
}

expect_result_or_known_error <- function(result, what) {
  if (inherits(result, "error")) {
    expect_true(is_known_error(result), info = paste(what, "raised:", conditionMessage(result)))
  } else {
    expect_true(is.list(result), info = what)
  }
}

same_outcome <- function(a, b) {
  if (inherits(a, "error") || inherits(b, "error")) {
    inherits(a, "error") && inherits(b, "error") &&
      sub("file: .*|text$", "", conditionMessage(a)) == sub("file: .*|text$", "", conditionMessage(b))
  } else {
    identical(a, b)
  }
}

as_text <- function(bytes) {
  text <- rawToChar(bytes)
  Encoding(text) <- "UTF-8"
  text
}

# Reads bytes as a file and, when R can hold them in a string, as text.
check_bytes <- function(bytes, what) {
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  writeBin(bytes, path)
  before <- open_descriptors()
  from_file <- outcome(function() read_csv(path))
  sniffed <- outcome(function() sniff_csv(path))
  expect_equal(open_descriptors(), before, info = what)
  expect_result_or_known_error(from_file, paste(what, "(file)"))
  expect_result_or_known_error(sniffed, paste(what, "(sniff)"))
  if (!any(bytes == as.raw(0))) {
    from_text <- outcome(function() read_csv(text = as_text(bytes)))
    expect_true(same_outcome(from_file, from_text), info = paste(what, "file and text differ"))
  }
}

random_csv <- function(n_rows, n_cols) {
  pieces <- c("a", "1", "-2", "3.5", "1e5", "TRUE", "f", "NA", "", "x y", "\"q\"",
              "\"a,b\"", "\"l1\nl2\"", "\"dq\"\"x\"", "\u00e9", "\u4e2d")
  rows <- vapply(seq_len(n_rows), function(i) {
    paste(sample(pieces, n_cols, replace = TRUE), collapse = ",")
  }, "")
  charToRaw(enc2utf8(paste0(paste(rows, collapse = sample(c("\n", "\r\n"), 1)), "\n")))
}

mutate <- function(bytes) {
  noise <- as.raw(c(0x22, 0x2c, 0x0a, 0x0d, 0xff, 0xc3, 0x00, 0x41, 0x20))
  for (k in seq_len(sample(1:4, 1))) {
    at <- sample.int(length(bytes) + 1L, 1) - 1L
    action <- sample(c("insert", "delete", "replace"), 1)
    if (action == "insert" || length(bytes) == 0) {
      bytes <- c(bytes[seq_len(at)], sample(noise, 1), bytes[seq_len(length(bytes) - at) + at])
    } else {
      at <- max(at, 1L)
      at <- min(at, length(bytes))
      if (action == "delete") bytes <- bytes[-at] else bytes[at] <- sample(noise, 1)
    }
  }
  bytes
}

test_that("random and mutated CSV ends in a result or a known error, alike for file and text", {
  set.seed(42)
  for (i in 1:150) {
    bytes <- random_csv(sample(1:6, 1), sample(1:4, 1))
    if (i %% 3 != 0) bytes <- mutate(bytes)
    check_bytes(bytes, paste("input", i))
  }
})

test_that("inputs that broke other CSV readers end in a result or a known error", {
  root <- file.path(testthat::test_path(), "..", "corpora")
  skip_if_not(dir.exists(root), "corpus folder not shipped")
  files <- list.files(root, recursive = TRUE, full.names = TRUE)
  files <- files[!grepl("(LICENSE|README)", basename(files))]
  expect_gt(length(files), 40)
  for (file in files) {
    check_bytes(readBin(file, "raw", file.size(file)), basename(file))
  }
})
