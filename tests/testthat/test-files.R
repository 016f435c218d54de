# File input: opening and reading errors, files that change between the
# two passes, and no descriptor left open after any failure.

test_that("a file that does not exist", {
  path <- file.path(tempdir(), "no-such-dir", "missing.csv")
  expect_error(read_csv(path), paste0("'file' does not exist: ", path), fixed = TRUE)
  expect_error(sniff_csv(path), paste0("'file' does not exist: ", path), fixed = TRUE)
  # the routines themselves
  expect_error(.Call(tolvar:::C_read_csv, path, NULL, NA, ",", NULL, NULL),
               paste0("Cannot open CSV file: ", path), fixed = TRUE)
  expect_error(.Call(tolvar:::C_sniff_csv, path, NULL, ",", NULL),
               paste0("Cannot open CSV file: ", path), fixed = TRUE)
})

test_that("a file that cannot be read", {
  skip_on_os("windows")
  dir <- tempfile()
  dir.create(dir)
  expect_error(read_csv(dir), paste0("'file' is a directory, not a file: ", dir), fixed = TRUE)
  expect_error(sniff_csv(dir), paste0("'file' is a directory, not a file: ", dir), fixed = TRUE)
  expect_error(.Call(tolvar:::C_read_csv, dir, NULL, NA, ",", NULL, NULL),
               paste0("Cannot read CSV file: ", dir), fixed = TRUE)
})

test_that("file and text input agree on the example", {
  path <- tolvar_example("example.csv")
  text <- rawToChar(readBin(path, "raw", file.size(path)))
  expect_identical(read_csv(path), read_csv(text = text))
  expect_identical(sniff_csv(path), sniff_csv(text = text))
})

# Gives the reader a file that "changes" between the passes: the path is a
# symbolic link, which the reader's internal test hook points at the second
# content once the first pass is over, so that the second pass opens another
# file whatever the timing.
read_changing_file <- function(first, second, reader = read_csv) {
  skip_on_os("windows")
  a <- tempfile()
  b <- tempfile()
  link <- tempfile()
  on.exit(unlink(c(a, b, link)))
  writeBin(charToRaw(first), a)
  writeBin(charToRaw(second), b)
  file.symlink(a, link)
  hook <- function(at) {
    if (at != "between passes") return()
    file.symlink(b, paste0(link, ".new"))
    file.rename(paste0(link, ".new"), link)
  }
  old <- options(tolvar.internal_test_hook = hook)
  on.exit(options(old), add = TRUE)
  reader(link)
}

test_that("a file that changes between the passes", {
  skip_without_proc_fd()
  before <- open_fd_count()
  changed_error <- function(first, second) {
    tryCatch({ read_changing_file(first, second); "no error" },
             error = function(e) conditionMessage(e))
  }
  msg <- changed_error(lines("a,b", "1,2"), lines("a,b", "1,2", "3,4"))
  expect_match(msg, "^CSV file changed while it was being read: ")
  msg <- changed_error(lines("a,b", "1,2", "3,4"), lines("a,b", "1,2"))
  expect_match(msg, "^CSV file changed while it was being read: ")
  msg <- changed_error(lines("a,b", "1,2", "3,4"), lines("a,b", "1,2,3", "3,4"))
  expect_match(msg, "^CSV file changed while it was being read: ")
  # values changed in place never become values: the file is another one now
  msg <- changed_error(lines("a,b,c", "1,x,TRUE"), lines("a,b,c", "z,y,false"))
  expect_match(msg, "^CSV file changed while it was being read: ")
  msg <- changed_error(lines("a,b,c", "1,x,TRUE"), lines("a,b,c", "2,y,false"))
  expect_match(msg, "^CSV file changed while it was being read: ")
  # a file gone by the second pass
  # a file emptied by the second pass
  msg <- changed_error(lines("a", "1"), "")
  expect_match(msg, "^CSV file changed while it was being read: ")
  expect_identical(open_fd_count(), before)
})

test_that("no descriptor stays open after a failing read of a file", {
  skip_without_proc_fd()
  # input, message, col_types, whether a sniff fails too
  failing <- list(
    list(lines("a,b", "1,2", "3"), "CSV row 3 has 1 field; expected 2", NULL, TRUE),
    list(lines("a", "x"), "Cannot parse row 2, column 1 (\"a\") as integer: \"x\"", "integer", FALSE),
    list("a,b\n1,\"x\n", "CSV row 2, column 2 (\"b\") opens a quote that is never closed", NULL, TRUE),
    list(paste0(paste(rep("1", 65537), collapse = ","), "\n"),
         "CSV exceeds tolvar's maximum of 65536 columns", NULL, TRUE),
    list(lines("a,b", "1,2"), "col_types has length 3 but the CSV has 2 columns", c("c", "c", "c"), FALSE),
    list(c("a\n", strrep("x", 8388608)), "CSV row 2 exceeds tolvar's maximum record size of 8388607 bytes",
         NULL, TRUE)
  )
  paths <- vapply(failing, function(case) csv_file(paste(case[[1]], collapse = "")), "")
  before <- open_fd_count()
  for (i in seq_along(failing)) {
    case <- failing[[i]]
    expect_error(read_csv(paths[i], col_types = case[[3]]), case[[2]], fixed = TRUE)
    if (case[[4]]) expect_error(sniff_csv(paths[i]), case[[2]], fixed = TRUE)
  }
  for (i in 1:20) try(read_csv(paths[1]), silent = TRUE)
  expect_identical(open_fd_count(), before)
})

test_that("no parser stays allocated after failing reads", {
  skip_without_proc_fd()
  # Every parser holds an 8 MiB buffer: 40 of them left behind would show.
  ragged <- csv_file(lines("a,b", "1,2", "3"))
  try(read_csv(ragged), silent = TRUE)
  before <- virtual_memory_mib()
  for (i in 1:40) {
    try(read_csv(ragged), silent = TRUE)
    try(read_csv(text = lines("a", "x"), col_types = "integer"), silent = TRUE)
    try(sniff_csv(text = "a\n\"x"), silent = TRUE)
  }
  expect_lt(virtual_memory_mib() - before, 64)
})

test_that("an interrupt in the middle of a read leaves nothing open", {
  skip_without_proc_fd()
  n <- 1000000
  path <- csv_file(paste0("a,b\n", strrep("1,x\n", n)))
  before <- open_fd_count()
  # A time limit is raised from R_CheckUserInterrupt, as an interrupt is.
  interrupted <- 0
  for (i in 1:3) {
    result <- with_time_limit(0.01, read_csv(path))
    if (is.character(result)) interrupted <- interrupted + 1
  }
  expect_gt(interrupted, 0)
  expect_identical(open_fd_count(), before)
  expect_identical(nrow(read_csv(path)), as.integer(n))
})
