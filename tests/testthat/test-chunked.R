# read_csv_chunked: the rows handed on in chunks, with the table's types.

# The inputs a chunked read takes, each giving the same table: a file, the
# text, a gzip file, a connection, and the table split over two files
# (`parts`, the texts of the two; else the lines are split in two halves).
chunk_input_kinds <- function(text, parts = NULL) {
  path <- tempfile(fileext = ".csv")
  writeBin(charToRaw(text), path)
  gz <- tempfile(fileext = ".csv.gz")
  out <- gzfile(gz, "wb")
  writeBin(charToRaw(text), out)
  close(out)
  if (is.null(parts)) {
    lines <- strsplit(text, "\n", fixed = TRUE)[[1]]
    half <- ceiling(length(lines) / 2)
    parts <- c(paste0(lines[seq_len(half)], "\n", collapse = ""),
               paste0(c(lines[[1]], lines[-seq_len(half)]), "\n", collapse = ""))
  }
  paths <- c(tempfile(fileext = ".csv"), tempfile(fileext = ".csv"))
  for (k in 1:2) writeBin(charToRaw(parts[[k]]), paths[[k]])
  list(file = list(path), text = list(text = text), gz = list(gz),
       connection = function() list(rawConnection(charToRaw(text))), files = list(paths))
}

chunked_read <- function(input, callback, ...) {
  if (is.function(input)) {
    input <- input()
    on.exit(close(input[[1]]))
  }
  if (!is.null(input$text)) return(read_csv_chunked(text = input$text, callback = callback, ...))
  read_csv_chunked(input[[1]], callback, ...)
}

test_that("chunk_rbind() of every chunk size gives read_csv()'s table, for every input kind", {
  set.seed(2103)
  frame <- random_frame(23, 4)
  text <- write_csv_text(frame$df)
  whole <- read_csv(text = text, header = TRUE, na = "<NA>")
  parts <- c(write_csv_text(frame$df[1:9, ]), write_csv_text(frame$df[10:23, ]))
  for (kind in names(kinds <- chunk_input_kinds(text, parts))) {
    for (k in c(1:24, 100000)) {
      got <- chunked_read(kinds[[kind]], chunk_rbind(), chunk_size = k, header = TRUE, na = "<NA>")
      expect_identical(got, whole, info = sprintf("%s, chunks of %d", kind, k))
    }
  }
})

test_that("chunks come in order, at most chunk_size rows each, with their positions", {
  path <- tempfile()
  writeLines(c("n,sq", sprintf("%d,%d", 1:10, (1:10)^2)), path)
  seen <- list()
  result <- read_csv_chunked(path, function(chunk, pos) {
    seen[[length(seen) + 1]] <<- list(pos = pos, n = chunk$n, rows = .row_names_info(chunk, 0L))
    expect_s3_class(chunk, "data.frame")
  }, chunk_size = 4)
  expect_null(result)
  expect_identical(vapply(seen, function(s) s$pos, 1), c(1, 5, 9))
  expect_identical(lapply(seen, function(s) s$n), list(1:4, 5:8, 9:10))
  expect_identical(seen[[3]]$rows, c(NA, -2L))
  # a callback of one argument gets the chunk alone
  sizes <- integer()
  read_csv_chunked(path, function(chunk) sizes <<- c(sizes, nrow(chunk)), chunk_size = 3)
  expect_identical(sizes, c(3L, 3L, 3L, 1L))
  expect_invisible(read_csv_chunked(path, function(chunk, pos) NULL))
})

test_that("the arguments of read_csv reach the chunked read, types and all", {
  text <- "id,day,at,v\n1,2024-01-31,2024-01-31T09:30:00Z,1.5\n2,,2024-02-01 10:00,x\n3,2024-03-01,,2\n"
  args <- list(col_types = c("integer", "date", "datetime", "character"), col_select = c("at", "id"),
               n_max = 2)
  for (k in 1:3) {
    expect_identical(do.call(read_csv_chunked, c(list(text = text, callback = chunk_rbind(),
                                                       chunk_size = k), args)),
                     do.call(read_csv, c(list(text = text), args)))
  }
  expect_identical(read_csv_chunked(text = text, callback = chunk_rbind(), chunk_size = 2,
                                    guess_dates = TRUE, id = "src"),
                   read_csv(text = text, guess_dates = TRUE, id = "src"))
  skip_if_not_installed("bit64")
  big <- "id\n9007199254740993\n\n-9007199254740993\n"
  expect_identical(read_csv_chunked(text = big, callback = chunk_rbind(), chunk_size = 1,
                                    col_types = "integer64"),
                   read_csv(text = big, col_types = "integer64"))
})

test_that("an input without rows is one chunk without rows", {
  for (text in c("a,b\n", "", "\n\n")) {
    calls <- 0
    got <- read_csv_chunked(text = text, callback = function(chunk, pos) {
      calls <<- calls + 1
      expect_identical(pos, 1)
      expect_identical(chunk, read_csv(text = text))
    }, chunk_size = 5)
    expect_identical(calls, 1)
    expect_identical(read_csv_chunked(text = text, callback = chunk_rbind()), read_csv(text = text))
  }
})

test_that("chunk_filter() keeps the rows its function keeps, NA counting as FALSE", {
  path <- tempfile()
  writeLines(c("n,even", sprintf("%d,%s", 1:25, ifelse(1:25 %% 2 == 0, "TRUE", "NA"))), path)
  whole <- read_csv(path)
  for (k in c(1, 7, 30)) {
    got <- read_csv_chunked(path, chunk_filter(function(chunk) chunk$even), chunk_size = k)
    expected <- whole[whole$even %in% TRUE, ]
    row.names(expected) <- NULL
    expect_identical(got, expected)
  }
  nothing <- read_csv_chunked(path, chunk_filter(function(chunk) rep(FALSE, nrow(chunk))))
  expect_identical(nothing, whole[0, ])
  expect_error(read_csv_chunked(path, chunk_filter(function(chunk) TRUE), chunk_size = 2),
               "'f' must return a logical vector with one element per row of the chunk",
               fixed = TRUE)
  # a collector starts empty for each read
  collector <- chunk_rbind()
  read_csv_chunked(path, collector)
  expect_identical(read_csv_chunked(path, collector), whole)
})

test_that("every error of the input is raised before the first chunk", {
  path <- tempfile()
  writeLines(c("x", 1:50, "abc"), path)
  called <- FALSE
  expect_error(read_csv_chunked(path, function(chunk, pos) called <<- TRUE, chunk_size = 1,
                                col_types = "integer"),
               'Cannot parse row 52, column 1 ("x") as integer: "abc"', fixed = TRUE)
  expect_false(called)
  writeLines(c("x,y", "1,2", "3"), path)
  expect_error(read_csv_chunked(path, function(chunk, pos) called <<- TRUE),
               "CSV row 3 has 1 field; expected 2", fixed = TRUE)
  expect_false(called)
})

test_that("FALSE from the callback stops the read; its error reaches the caller unchanged", {
  text <- paste0("x\n", paste(1:100, collapse = "\n"), "\n")
  kinds <- chunk_input_kinds(text)
  for (kind in names(kinds)) {
    calls <- 0
    expect_nothing_left(chunked_read(kinds[[kind]], function(chunk, pos) {
      calls <<- calls + 1
      calls < 3
    }, chunk_size = 10))
    expect_identical(calls, 3, info = kind)
    boom <- structure(class = c("chunk_failure", "error", "condition"),
                      list(message = "the callback failed", call = quote(callback())))
    caught <- NULL
    expect_nothing_left(caught <- tryCatch(
      chunked_read(kinds[[kind]], function(chunk, pos) stop(boom), chunk_size = 10),
      error = function(e) e))
    expect_identical(caught, boom, info = kind)
  }
  # an error in the callback of a read of several files is not renamed
  parts <- kinds$files[[1]]
  expect_error(read_csv_chunked(parts, function(chunk, pos) if (pos > 50) stop("late failure"),
                                chunk_size = 10),
               "^late failure$")
})

test_that("a file changed or removed between the passes is the usual error, naming it", {
  a <- tempfile(fileext = ".csv")
  b <- tempfile(fileext = ".csv")
  writeLines(c("x", 1:3), a)
  writeLines(c("x", 4:6), b)
  expect_error(read_csv_chunked(c(a, b), function(chunk, pos) writeLines(c("x", 4:9), b),
                                chunk_size = 1),
               sprintf("CSV file changed while it was being read: %s", b), fixed = TRUE)
  writeLines(c("x", 4:6), b)
  expect_error(read_csv_chunked(c(a, b), function(chunk, pos) unlink(b), chunk_size = 1),
               sprintf("Cannot open CSV file: %s", b), fixed = TRUE)
})

test_that("bad chunked arguments are errors naming them", {
  for (size in list(0, -1, 1.5, NA, NA_integer_, Inf, "10", c(1, 2), integer())) {
    expect_error(read_csv_chunked(text = "x\n1\n", callback = chunk_rbind(), chunk_size = size),
                 "'chunk_size' must be a positive whole number", fixed = TRUE)
  }
  expect_error(read_csv_chunked(text = "x\n1\n"), "'callback' must be a function", fixed = TRUE)
  expect_error(read_csv_chunked(text = "x\n1\n", callback = 1), "'callback' must be a function",
               fixed = TRUE)
  expect_error(read_csv_chunked(text = "x\n1\n", callback = chunk_rbind(), delim = ",,"),
               "'delim' must be one ASCII character", fixed = TRUE)
  expect_error(read_csv_chunked(character(), chunk_rbind()), "'file' must be", fixed = TRUE)
  expect_identical(read_csv_chunked(text = "x\n1\n2\n", callback = chunk_rbind(), chunk_size = 1L),
                   data.frame(x = 1:2))
})

test_that("n_max with given types stops the first pass at the last row needed", {
  path <- tempfile()
  writeLines(c("x,y", "1,a", "2,b", "3"), path)
  expect_identical(read_csv(path, n_max = 2, col_types = "ic"), data.frame(x = 1:2, y = c("a", "b")))
  expect_identical(read_csv_chunked(path, chunk_rbind(), chunk_size = 1, n_max = 2,
                                    col_types = "ic"),
                   data.frame(x = 1:2, y = c("a", "b")))
  expect_error(read_csv(path, n_max = 3, col_types = "ic"), "CSV row 4 has 1 field")
})

test_that("a chunked read of a 1 GB file stays within 150 MB", {
  # Writes and reads 1 GiB (about 25 seconds): make r-test runs it, R CMD check does not.
  skip_if_not(Sys.getenv("TOLVAR_LARGE_TESTS") == "true", "large inputs only with TOLVAR_LARGE_TESTS=true")
  skip_if_not(file.exists("/proc/self/status"), "no /proc to measure memory with")
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  # one block of rows written again and again: 1 GiB, made in seconds
  rows <- sprintf("%d,%s,%.3f,%s", 1:2000, strrep("abcdefgh", 60), (1:2000) / 7,
                  ifelse(1:2000 %% 3 == 0, "TRUE", "FALSE"))
  block <- charToRaw(paste0(paste(rows, collapse = "\n"), "\n"))
  con <- file(path, "wb")
  writeBin(charToRaw("id,text,value,flag\n"), con)
  repeats <- ceiling(2^30 / length(block))
  for (k in seq_len(repeats)) writeBin(block, con)
  close(con)
  expect_gte(file.size(path), 2^30)
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script), add = TRUE)
  writeLines(c(
    "status_kb <- function(field) {",
    "  line <- grep(paste0('^', field, ':'), readLines('/proc/self/status'), value = TRUE)",
    "  as.numeric(sub('^[^0-9]*([0-9]+).*$', '\\\\1', line))",
    "}",
    "suppressPackageStartupMessages(library(tolvar))",
    "invisible(gc())",
    "try(writeLines('5', '/proc/self/clear_refs'), silent = TRUE)",
    "baseline <- status_kb('VmRSS')",
    "rows <- 0",
    sprintf("read_csv_chunked('%s', function(chunk, pos) rows <<- rows + nrow(chunk),", path),
    "                 chunk_size = 100000L, progress = FALSE)",
    "cat(rows, (status_kb('VmHWM') - baseline) / 1024, '\\n')"
  ), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE,
                 env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
  fields <- as.numeric(strsplit(trimws(tail(out, 1)), " ")[[1]])
  message(sprintf("chunked read of %.2f GiB: peak %.0f MiB beyond start-up", file.size(path) / 2^30,
                  fields[[2]]))
  expect_identical(fields[[1]], repeats * 2000)
  expect_lt(fields[[2]], 150)
})
