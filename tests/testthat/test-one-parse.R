# Reads whose kept columns are all numbers take the values from the first
# pass and parse the input once. The values, warnings and errors must be
# those of the two-pass read, which chunked reads still make.

# The whole table through read_csv_chunked, one chunk: two passes.
read_in_two_passes <- function(...) {
  chunks <- list()
  read_csv_chunked(callback = function(chunk, pos) chunks[[length(chunks) + 1]] <<- chunk,
                   chunk_size = 1e6, ...)
  do.call(rbind, chunks)
}

# The value (or error message) and the warnings of a read.
outcome <- function(code) {
  warnings <- character()
  value <- withCallingHandlers(
    tryCatch(code, error = conditionMessage),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  list(value = value, warnings = warnings)
}

# Doubles compared by their bits, so that -0 and NaN payloads count.
double_bits <- function(df) {
  lapply(df, function(column) if (is.double(column)) writeBin(column, raw()) else column)
}

expect_one_parse_reads_as_two <- function(text, ..., info = NULL) {
  two <- outcome(read_in_two_passes(text = text, ...))
  old <- options(tolvar.chunk_bytes = 200)
  on.exit(options(old))
  for (threads in c(1L, 2L, 3L)) {
    one <- outcome(read_csv(text = text, ..., threads = threads))
    expect_identical(one, two, info = paste(info, threads, "threads"))
    if (is.data.frame(one$value))
      expect_identical(double_bits(one$value), double_bits(two$value),
                       info = paste(info, threads, "threads, bits"))
  }
  invisible(two$value)
}

number_rows <- function(n = 400) {
  i <- seq_len(n)
  paste(i * 7L - 1000L,                                     # integers
        sprintf("%.17g", sin(i) * 10^(i %% 9 - 4)),        # doubles of 17 digits
        sprintf("%.3e", cos(i) * 1e5),                      # exponent forms
        ifelse(i %% 5 == 0, "NA", sprintf("%d.%d", i, i)), # doubles with NA
        ifelse(i %% 3 == 0, "", "-0"),                      # -0 in an integer-looking column
        "NA",                                               # all NA: text
        sep = ",")
}

test_that("a table of numbers read once is the table read in two passes", {
  header <- "int,long,exp,some_na,zero,none"
  rows <- number_rows()
  text <- paste(c(header, rows), collapse = "\n")
  df <- expect_one_parse_reads_as_two(text)
  expect_identical(vapply(df, typeof, ""), c(int = "integer", long = "double", exp = "double",
                                            some_na = "double", zero = "integer",
                                            none = "character"))
  # against R's own conversion of every cell
  cells <- strsplit(rows, ",", fixed = TRUE)
  column <- function(k) vapply(cells, function(row) if (length(row) >= k) row[k] else "", "")
  expect_identical(writeBin(df$long, raw()), writeBin(as.numeric(column(2)), raw()))
  expect_identical(writeBin(df$exp, raw()), writeBin(as.numeric(column(3)), raw()))
  # a column that turns to double later keeps its earlier -0
  turned <- paste(c("x", "-0", "1", "2.5", "-0"), collapse = "\n")
  df <- expect_one_parse_reads_as_two(turned)
  expect_identical(writeBin(df$x, raw()), writeBin(c(-0, 1, 2.5, -0), raw()))
})

test_that("options that shape the table read the same once as in two passes", {
  text <- paste(c("int,long,exp,some_na,zero,none", number_rows(300)), collapse = "\n")
  cases <- list(
    list(col_select = c("exp", "int")),
    list(col_select = -2),
    list(col_types = c(int = "double", zero = "integer")),
    list(col_types = c(long = "double"), n_max = 123),
    list(skip = 3, header = FALSE),
    list(na = c("NA", "-0")),
    list(guess_dates = TRUE),
    list(trim_ws = TRUE)
  )
  for (case in cases) do.call(expect_one_parse_reads_as_two, c(list(text), case, info = deparse(case)))
})

test_that("a cell that is no number, early or late, makes the column text as before", {
  rows <- number_rows(500)
  for (at in c(1, 2, 250, 500)) {
    changed <- rows
    changed[at] <- sub("^[^,]*", "x1", changed[at])
    text <- paste(c("int,long,exp,some_na,zero,none", changed), collapse = "\n")
    df <- expect_one_parse_reads_as_two(text, info = at)
    expect_identical(df$int[at], "x1")
    expect_identical(df$int[-at], as.character(seq_len(500)[-at] * 7L - 1000L))
  }
  # TRUE in an all-NA column makes it logical
  text <- paste(c("a,b", "1,NA", "2,NA", "3,TRUE"), collapse = "\n")
  expect_identical(expect_one_parse_reads_as_two(text), data.frame(a = 1:3, b = c(NA, NA, TRUE)))
})

test_that("errors and warnings are those of the two-pass read", {
  rows <- number_rows(300)
  base <- c("int,long,exp,some_na,zero,none", rows)
  late_double <- base
  late_double[290] <- sub("^[^,]*", "1.5", late_double[290])
  ragged <- base
  ragged[200] <- paste0(ragged[200], ",9")
  cases <- list(
    list(late_double, list(col_types = c(int = "integer"))),  # a value error, late
    list(base, list(col_types = c(long = "integer"))),        # a value error, early
    list(ragged, list()),                                      # a ragged row
    list(c("a,b", "9007199254740993,1", "1,2", "12345678901234567,3"), list()),  # inexact wholes
    list(c("a", "1", "1.5", "\xff"), list())                   # not UTF-8 after numbers
  )
  for (case in cases) {
    text <- paste(case[[1]], collapse = "\n")
    do.call(expect_one_parse_reads_as_two, c(list(text), case[[2]], info = case[[1]][2]))
  }
  read <- outcome(read_csv(text = paste(cases[[4]][[1]], collapse = "\n")))
  expect_match(read$warnings, "whole numbers", fixed = TRUE, all = FALSE)
})

test_that("a read of numbers alone parses its input once", {
  stages_of <- function(...) {
    stages <- character()
    old <- options(tolvar.internal_test_hook = function(at) stages <<- c(stages, at))
    on.exit(options(old))
    read_csv(...)
    stages
  }
  numbers <- paste(c("int,long,exp,some_na,zero,none", number_rows(100)), collapse = "\n")
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path))
  writeLines(numbers, path)
  for (threads in 1:2) {
    expect_identical(stages_of(path, threads = threads), "between passes")
    expect_identical(stages_of(text = numbers, threads = threads), "between passes")
  }
  # text for good from the first data row is read once too, on one thread
  expect_identical(stages_of(text = "a,b\n1,x\n"), "between passes")
  expect_identical(stages_of(path, col_types = c(int = "character")), "between passes")
  expect_identical(stages_of(text = "a,b,c\nTRUE,x,1\nNA,y,2\n"), "between passes")
  expect_identical(stages_of(text = "a,b\nTRUE,1\n", col_types = c(a = "logical")),
                   "between passes")
  # text that turns up later, text after NA, other marks and reads split among threads take the second pass
  second <- c("between passes", "second pass opened")
  expect_identical(stages_of(text = "a\n1\n2\nx\n"), second)
  expect_identical(stages_of(text = "a,b\n1,NA\n2,x\n"), second)
  expect_identical(stages_of(text = "a;b\n1,5;2\n", delim = ";", decimal_mark = ","), second)
  old <- options(tolvar.chunk_bytes = 200)
  on.exit(options(old), add = TRUE)
  expect_true("second pass opened" %in% stages_of(path, col_types = c(int = "character"),
                                                 threads = 2))
})

# Text columns that are text at the first data row: one thread keeps their
# cells as the first pass checks them and makes the strings from there.
text_rows <- function(n = 300) {
  i <- seq_len(n)
  words <- c("alpha", "Z\u00fcrich", "", "NA", "\"q\"\"uote\"", "\"a, b\"", "\"two\nlines\"",
             "\"NA\"", " pad ", "12", "\u00c5lesund \u4e2d")
  paste(i, words[i %% length(words) + 1], sprintf("%.3f", i / 7),
        ifelse(i %% 4 == 0, "NA", words[(i * 5) %% length(words) + 1]), sep = ",")
}

test_that("text read once is the text of the two-pass read", {
  header <- "id,word,score,other"
  text <- paste(c(header, "1,first,0.5,x", text_rows()), collapse = "\n")
  df <- expect_one_parse_reads_as_two(text)
  expect_identical(vapply(df, typeof, ""), c(id = "integer", word = "character",
                                            score = "double", other = "character"))
  expect_identical(df$word[c(1, 7:9)], c("first", "two\nlines", "NA", " pad "))
  expect_true(is.na(df$word[4]))
  cases <- list(
    list(),
    list(col_select = c("other", "id")),
    list(col_select = -2),
    list(col_types = c(id = "character", score = "character")),
    list(n_max = 57),
    list(skip = 2, header = FALSE),
    list(na = character()),
    list(na = c("NA", "alpha")),
    list(quoted_na = FALSE),
    list(trim_ws = TRUE),
    list(quote = "")
  )
  for (case in cases) do.call(expect_one_parse_reads_as_two, c(list(text), case, info = deparse(case)))
  # blank rows kept as rows of NA, short rows filled
  gaps <- paste(c(header, "1,first,0.5,x", "", text_rows(60), "", "", "9,short"), collapse = "\n")
  expect_one_parse_reads_as_two(gaps, skip_empty_rows = FALSE, fill = TRUE)
  expect_one_parse_reads_as_two(gaps, fill = TRUE)
  # text first met after NA, or after a logical; logicals read once
  # with the text
  late <- paste(c(header, "1,NA,0.5,x", "2,b,1,TRUE", text_rows()), collapse = "\n")
  expect_one_parse_reads_as_two(late)
  logical <- paste(c("flag,word", "TRUE,a", "FALSE,b", "NA,NA", "TRUE,\"c\nd\""), collapse = "\n")
  expect_identical(expect_one_parse_reads_as_two(logical),
                   data.frame(flag = c(TRUE, FALSE, NA, TRUE), word = c("a", "b", NA, "c\nd")))
  logicals <- c("TRUE", "FALSE", "T", "F", "true", "false", "True", "False", "NA", "1", "x")
  for (late in logicals) {
    rows <- c("flag,word,n", "TRUE,a,1", "NA,b,2", paste0(late, ",c,3"), "FALSE,d,4")
    text <- paste(rows, collapse = "\n")
    expect_one_parse_reads_as_two(text, info = late)
    expect_one_parse_reads_as_two(text, col_types = c(flag = "logical"), info = late)
  }
})

test_that("errors in text read once are those of the two-pass read", {
  base <- c("id,word,score", "1,first,0.5", sub(",[^,]*$", "", text_rows(200)))
  bad_bytes <- base
  bad_bytes[150] <- "150,caf\xe9,1"
  ragged <- base
  ragged[120] <- paste0(ragged[120], ",9")
  number <- base
  number[180] <- "180,word,not a number"
  for (rows in list(bad_bytes, ragged, number)) {
    expect_one_parse_reads_as_two(paste(rows, collapse = "\n"))
    expect_one_parse_reads_as_two(paste(rows, collapse = "\n"), col_types = c(score = "double"))
  }
})

# Number columns of more than 2 MiB are filled in memory of the read's own
# before R makes them vectors around it: on one thread the first pass keeps
# the values there (room for as many rows as 7 MB of input can hold), on
# two they are copied there after. They must be vectors like any other: the
# same values and bits, attributes, copies, saving, and memory handed back
# when R collects them.
test_that("the number columns of a large read are vectors like any other", {
  rows <- number_rows(130000)
  text <- paste(c("int,long,exp,some_na,zero,none", rows), collapse = "\n")
  two <- read_in_two_passes(text = text)
  # against R's own conversion of every cell, not only the other pass
  cells <- strsplit(rows, ",", fixed = TRUE)
  column <- function(k) vapply(cells, `[`, "", k)
  expect_identical(two$int, as.integer(column(1)))
  expect_identical(writeBin(two$long, raw()), writeBin(as.numeric(column(2)), raw()))
  expect_identical(writeBin(two$exp, raw()), writeBin(as.numeric(column(3)), raw()))
  for (threads in 1:2) {
    one <- read_csv(text = text, threads = threads)
    expect_identical(one, two)
    expect_identical(double_bits(one), double_bits(two))
    # columns taken out of order, each handed back on its own
    picked <- read_csv(text = text, threads = threads, col_select = c("exp", "zero", "int"))
    expect_identical(picked, two[c("exp", "zero", "int")])
  }
  copy <- one
  copy$int[1] <- 5L
  expect_identical(one$int[1], two$int[1])
  expect_identical(copy$int[-1], two$int[-1])
  attr(one$long, "note") <- "kept"
  expect_identical(attributes(one$long), list(note = "kept"))
  path <- tempfile(fileext = ".rds")
  on.exit(unlink(path))
  saveRDS(one, path)
  expect_identical(readRDS(path), one)
  rm(one, copy)
  invisible(gc())
  expect_identical(read_csv(text = text), two)
})

# A table whose text turns up after NA takes a second pass, which fills
# its number columns in a region of the read's own as well: they must be
# vectors like any other too, on one thread and on two, and a read stopped
# in its second pass must hand the region back.
test_that("number columns filled by a second pass are vectors like any other", {
  rows <- number_rows(130000)
  notes <- c("NA", rep_len(c("x", "y z"), length(rows) - 1))
  text <- paste(c("int,long,exp,some_na,zero,none,note", paste(rows, notes, sep = ",")),
                collapse = "\n")
  two <- read_in_two_passes(text = text)
  cells <- strsplit(rows, ",", fixed = TRUE)
  expect_identical(two$int, as.integer(vapply(cells, `[`, "", 1)))
  expect_identical(writeBin(two$long, raw()), writeBin(as.numeric(vapply(cells, `[`, "", 2)), raw()))
  for (threads in 1:2) {
    stages <- character()
    old <- options(tolvar.internal_test_hook = function(at) stages <<- c(stages, at))
    one <- read_csv(text = text, threads = threads)
    options(old)
    expect_true("second pass opened" %in% stages)
    expect_identical(one, two, info = paste(threads, "threads"))
    expect_identical(double_bits(one), double_bits(two), info = paste(threads, "threads"))
  }
  copy <- one
  copy$exp[2] <- 0
  expect_identical(one$exp, two$exp)
  rm(one, copy)
  invisible(gc())
  # a read stopped in its second pass hands the region back
  skip_if_not(file.exists("/proc/self/status"), "no /proc to measure memory with")
  stop_in_second_pass <- function(at) if (at == "second pass opened") stop("stopped here")
  old <- options(tolvar.internal_test_hook = stop_in_second_pass)
  for (threads in 1:2) expect_error(read_csv(text = text, threads = threads), "stopped here")
  before <- virtual_memory_mib()
  for (k in 1:20) try(read_csv(text = text, threads = 1 + k %% 2), silent = TRUE)
  options(old)
  expect_lt(virtual_memory_mib() - before, 40)
  expect_identical(read_csv(text = text), two)
})

# A wide table's columns are too short for a part of their own in room made
# before the rows are known (an 8 MiB part each, at least): its number
# columns are laid out in one region once the rows are counted, and filled
# from the kept blocks, on one thread and on two.
test_that("the number columns of a wide table are vectors like any other", {
  rows <- 1500
  cells <- vapply(seq_len(300), function(j)
    if (j %% 2 == 0) as.character(seq_len(rows) * j) else sprintf("%.3f", sin(seq_len(rows) + j) * 1000), character(rows))
  text <- paste(c(paste0("c", seq_len(300), collapse = ","), apply(cells, 1, paste, collapse = ",")),
                collapse = "\n")
  two <- read_in_two_passes(text = text)
  expect_identical(two$c2, seq_len(rows) * 2L)
  expect_identical(writeBin(two$c299, raw()), writeBin(as.numeric(cells[, 299]), raw()))
  for (threads in 1:2) {
    one <- read_csv(text = text, threads = threads)
    expect_identical(one, two, info = paste(threads, "threads"))
    expect_identical(double_bits(one), double_bits(two), info = paste(threads, "threads"))
  }
})

# R does not count memory its custom allocators hand out, so the read has R
# collect once the results it made that way and that R has not freed grow
# past a bound: dropped results do not pile up.
test_that("dropped results of large reads do not pile up", {
  skip_if_not(file.exists("/proc/self/status"), "no /proc to measure memory with")
  resident_mib <- function() {
    status <- readLines("/proc/self/status")
    as.numeric(gsub("[^0-9]", "", status[startsWith(status, "VmRSS:")])) / 1024
  }
  rows <- seq_len(100000)
  text <- paste(c("a,b,c,d", paste(rows, rows / 7, rows / 3, rows / 9, sep = ",")), collapse = "\n")
  invisible(read_csv(text = text))
  invisible(gc())
  before <- resident_mib()
  # 150 results of 3 MiB each: 450 MiB were none of them handed back. On
  # one thread the values are kept where the result will lie.
  for (k in 1:150) result <- read_csv(text = text, threads = 1 + k %% 2)
  expect_lt(resident_mib() - before, 350)
  expect_identical(result$a, rows)
})

test_that("a read making the strings of kept text stays interruptible and leaves nothing behind", {
  skip_without_proc_fd()
  rows <- 600000
  words <- paste0("word", seq_len(rows), strrep("-", 24))
  path <- csv_file(paste0("id,word,flag\n",
                          paste0(seq_len(rows), ",", words, ",TRUE", collapse = "\n")))
  expected <- data.frame(id = seq_len(rows), word = words, flag = TRUE)
  stages <- character()
  old <- options(tolvar.internal_test_hook = function(at) stages <<- c(stages, at))
  first <- read_csv(path, threads = 1)
  options(old)
  # The strings of `first` stay alive, which makes later reads faster: the
  # quickest of a few such reads is the time to cut.
  full <- min(vapply(1:3, function(i) system.time(read_csv(path, threads = 1))[["elapsed"]], 0))
  expect_identical(first, expected)
  expect_identical(stages, "between passes")  # one parse
  before <- open_fd_count()
  memory_before <- virtual_memory_mib()
  # Making the strings is most of the read's time: a limit of half of it
  # runs out while they are made, and the next check, after the run of
  # strings being made, stops the read before its end.
  outcomes <- vapply(1:3, function(i) with_time_limit(0.5 * full, {
    read_csv(path, threads = 1)
    "no error"
  }), "")
  expect_true(any(grepl("time limit", outcomes, fixed = TRUE)))
  expect_identical(open_fd_count(), before)
  expect_identical(read_csv(path, threads = 1), expected)
  expect_lt(virtual_memory_mib() - memory_before, 64)
})
