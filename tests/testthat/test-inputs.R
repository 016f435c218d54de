# Every kind of input: compressed files, URLs, connections, named pipes and
# standard input, each read as the plain file is; what goes wrong with them;
# and nothing left behind after any read.

mixed_csv <- function(rows = 200) {
  set.seed(rows)
  df <- data.frame(
    id = seq_len(rows),
    value = round(rnorm(rows), 3),
    flag = rnorm(rows) > 0,
    label = sample(c("a", "b,c", "d \"e\"", "line\nbreak", NA), rows, replace = TRUE)
  )
  csv_file(write_csv_text(df, na = "NA"))
}

test_that("compressed files read as the plain file, whatever their name", {
  plain <- mixed_csv()
  expected <- read_csv(plain)
  for (kind in names(COMPRESSORS)) {
    # The name says nothing about the format: it is recognised from the bytes.
    compressed <- COMPRESSORS[[kind]](plain, tempfile(fileext = ".csv"))
    expect_identical(read_csv(compressed), expected, info = kind)
    expect_identical(sniff_csv(compressed), sniff_csv(plain), info = kind)
  }
})

test_that("members, streams and frames that follow each other are all read", {
  first <- csv_file(lines("a,b", "1,x"))
  second <- csv_file(lines("2,y", "3,z"))
  expected <- read_csv(text = lines("a,b", "1,x", "2,y", "3,z"))
  for (tool in c("gzip -c", "bzip2 -c", "xz -c", "zstd -q -c")) {
    joined <- tempfile()
    run_shell(sprintf("%s < %s > %s", tool, shQuote(first), shQuote(joined)))
    run_shell(sprintf("%s < %s >> %s", tool, shQuote(second), shQuote(joined)))
    expect_identical(read_csv(joined), expected, info = tool)
  }
})

test_that("plain text that starts like a compressed format is read as text", {
  expect_identical(read_csv(csv_file(lines("BZh", "1"))), data.frame(BZh = 1L))
  expect_identical(read_csv(csv_file(lines("PK", "x"))), data.frame(PK = "x"))
})

test_that("corrupt or truncated compressed data is an error naming the file", {
  plain <- mixed_csv(3000)
  for (kind in c("gzip", "bzip2", "xz", "zstd", "zip")) {
    compressed <- COMPRESSORS[[kind]](plain, tempfile(fileext = paste0(".", kind)))
    bytes <- readBin(compressed, "raw", file.size(compressed))
    truncated <- tempfile()
    writeBin(bytes[seq_len(length(bytes) %/% 2)], truncated)
    corrupt <- tempfile()
    middle <- length(bytes) %/% 2 + seq_len(16)
    bytes[middle] <- as.raw(bitwXor(as.integer(bytes[middle]), 0x5a))
    writeBin(bytes, corrupt)
    expect_nothing_left({
      expect_error(read_csv(truncated), paste0("^Cannot read CSV file: ", truncated, ": "),
                   info = kind)
      expect_error(sniff_csv(truncated), paste0("^Cannot read CSV file: ", truncated, ": "),
                   info = kind)
      expect_error(read_csv(corrupt), paste0("^Cannot read CSV file: ", corrupt, ": "),
                   info = kind)
      expect_error(sniff_csv(corrupt), paste0("^Cannot read CSV file: ", corrupt, ": "),
                   info = kind)
    })
  }
})

test_that("the problems of compressed data are named", {
  skip_without_tool("gzip")
  plain <- csv_file(lines("a", "1"))
  gz <- compress_with(plain, "gzip -c")
  bytes <- readBin(gz, "raw", file.size(gz))
  truncated <- tempfile()
  writeBin(head(bytes, -4), truncated)
  expect_error(read_csv(truncated), "truncated gzip data", fixed = TRUE)
  trailing <- tempfile()
  writeBin(c(bytes, charToRaw("junk")), trailing)
  expect_error(read_csv(trailing), "unexpected data after the end of the gzip stream", fixed = TRUE)
})

test_that("a zip archive must hold exactly one file", {
  skip_without_tool("zip")
  dir <- tempfile()
  dir.create(file.path(dir, "sub"), recursive = TRUE)
  writeLines(c("a", "1"), file.path(dir, "one.csv"))
  writeLines(c("b", "2"), file.path(dir, "two.csv"))
  several <- tempfile(fileext = ".zip")
  run_shell(sprintf("cd %s && zip -q %s one.csv two.csv", shQuote(dir), shQuote(several)))
  expect_error(read_csv(several),
               paste0("Cannot read CSV file: ", several, ": the zip archive holds 2 files ",
                      "(\"one.csv\", \"two.csv\"); it must hold exactly one"), fixed = TRUE)
  # directories are not files
  with_dir <- tempfile(fileext = ".zip")
  run_shell(sprintf("cd %s && zip -q %s sub one.csv", shQuote(dir), shQuote(with_dir)))
  expect_identical(read_csv(with_dir), data.frame(a = 1L))
  empty <- tempfile(fileext = ".zip")
  # the end record alone: an archive of nothing
  writeBin(as.raw(c(0x50, 0x4b, 0x05, 0x06, rep(0, 18))), empty)
  expect_error(read_csv(empty), "the zip archive holds no file; it must hold exactly one",
               fixed = TRUE)
})

test_that("R connections of every kind read as the plain file", {
  plain <- mixed_csv()
  expected <- read_csv(plain)
  bytes <- readBin(plain, "raw", file.size(plain))
  gz <- COMPRESSORS$gzip(plain, tempfile())
  # Connections the caller opened are the caller's to close.
  read_open <- function(con, reader = read_csv) {
    on.exit(close(con))
    reader(con)
  }
  expect_nothing_left({
    expect_identical(read_open(rawConnection(bytes)), expected)
    expect_identical(read_csv(file(plain)), expected)
    expect_identical(read_open(gzcon(file(gz, "rb"))), expected)
    expect_identical(read_csv(gzfile(gz)), expected)
    # gzip bytes through a connection that does not decompress
    expect_identical(read_csv(file(gz)), expected)
    expect_identical(read_open(rawConnection(bytes), sniff_csv), sniff_csv(plain))
    skip_on_os("windows")
    expect_identical(read_csv(pipe(paste("cat", shQuote(plain)))), expected)
  })
})

test_that("connections opened in text mode are read too", {
  bytes <- "a,b\r\n1,\"x\r\ny\"\r\n"
  plain <- csv_file(bytes)
  expected <- read_csv(plain)
  con <- file(plain, "r")
  expect_identical(read_csv(con), expected)
  close(con)
  con <- textConnection(c("a,b", "1,2"))
  expect_identical(read_csv(con), data.frame(a = 1L, b = 2L))
  close(con)
})

test_that("a connection opened by the caller stays open; one opened by the read is closed", {
  plain <- csv_file(lines("a,b", "1,2"))
  con <- file(plain, "rb")
  expect_identical(read_csv(con), data.frame(a = 1L, b = 2L))
  expect_true(isOpen(con))
  close(con)
  # closing a connection destroys it in R
  open_before <- nrow(showConnections())
  expect_identical(read_csv(file(plain)), data.frame(a = 1L, b = 2L))
  expect_identical(nrow(showConnections()), open_before)
  expect_false(plain %in% showConnections(all = TRUE)[, "description"])
})

test_that("a connection that warns of damaged data while it is read is an error", {
  plain <- csv_file(paste0("a,b\n", strrep("1,x\n", 200000)))
  xz <- COMPRESSORS$r_xzfile(plain, tempfile())
  bytes <- readBin(xz, "raw", file.size(xz))
  middle <- length(bytes) %/% 2 + seq_len(64)
  bytes[middle] <- as.raw(bitwXor(as.integer(bytes[middle]), 0x55))
  damaged <- tempfile()
  writeBin(bytes, damaged)
  expect_nothing_left(
    expect_error(read_csv(xzfile(damaged)),
                 paste0("Cannot read CSV from connection \"", damaged, "\": "), fixed = TRUE)
  )
})

test_that("a connection that fails is an error naming it, with nothing left", {
  missing <- file.path(tempdir(), "no-such-file.csv")
  expect_nothing_left({
    expect_error(suppressWarnings(read_csv(file(missing))),
                 paste0("Cannot read CSV from connection \"", missing, "\""), fixed = TRUE)
    # a connection that holds damaged gzip data
    damaged <- rawConnection(as.raw(c(0x1f, 0x8b, 0x08, 0, 0, 0)))
    expect_error(read_csv(damaged), "^Cannot read CSV file: connection .*truncated gzip data")
    close(damaged)
  })
})

test_that("URLs are downloaded, read and removed; a failed download names the URL", {
  dir <- tempfile()
  dir.create(dir)
  plain <- mixed_csv()
  file.copy(plain, file.path(dir, "data.csv"))
  COMPRESSORS$gzip(plain, file.path(dir, "data.csv.gz"))
  server <- start_http_server(dir)
  on.exit(server$stop())
  expected <- read_csv(plain)
  expect_nothing_left({
    expect_identical(read_csv(paste0(server$url, "/data.csv")), expected)
    expect_identical(read_csv(paste0(server$url, "/data.csv.gz")), expected)
    expect_identical(sniff_csv(paste0(server$url, "/data.csv")), sniff_csv(plain))
    missing <- paste0(server$url, "/missing.csv")
    expect_error(read_csv(missing), paste0("Cannot download CSV file: ", missing, ": "),
                 fixed = TRUE)
  })
  expect_identical(read_csv(paste0("file://", normalizePath(plain))), expected)
})

test_that("a URL that does not answer is an error naming it", {
  # The discard port: nothing listens there on a test machine.
  url <- "http://127.0.0.1:9/nothing.csv"
  expect_nothing_left(
    expect_error(read_csv(url), paste0("Cannot download CSV file: ", url, ": "), fixed = TRUE)
  )
})

# Writes `bytes` into a new named pipe from a child process; returns its path.
fifo_fed_with <- function(bytes) {
  skip_on_os("windows")
  skip_without_tool("mkfifo")
  fifo <- tempfile("fifo-")
  run_shell(paste("mkfifo", shQuote(fifo)))
  source <- tempfile()
  writeBin(bytes, source)
  # The writer gives up after a while if nobody reads, and holds none of
  # this process's output open.
  writer <- sprintf("timeout 30 sh -c %s; rm -f %s",
                    shQuote(sprintf("cat %s > %s", shQuote(source), shQuote(fifo))), shQuote(source))
  system2("sh", c("-c", shQuote(writer)), wait = FALSE, stdout = FALSE, stderr = FALSE)
  fifo
}

test_that("a named pipe is read once, plain or compressed", {
  plain <- mixed_csv()
  expected <- read_csv(plain)
  bytes <- readBin(plain, "raw", file.size(plain))
  gz <- COMPRESSORS$gzip(plain, tempfile())
  gz_bytes <- readBin(gz, "raw", file.size(gz))
  skip_without_proc_fd()
  before <- open_resources()$fd
  fifo <- fifo_fed_with(bytes)
  expect_identical(read_csv(fifo), expected)
  fifo <- fifo_fed_with(gz_bytes)
  expect_identical(read_csv(fifo), expected)
  fifo <- fifo_fed_with(bytes)
  expect_identical(sniff_csv(fifo), sniff_csv(plain))
  expect_identical(open_resources()$fd, before)
})

test_that("delim = NULL looks at a named pipe's first records too, plain or compressed", {
  plain <- tempfile(fileext = ".csv")
  writeLines(c("a;b;c", "1,5;x;2", "2,5;y;3"), plain)
  expected <- data.frame(a = c("1,5", "2,5"), b = c("x", "y"), c = 2:3)
  # "1,5" after a ';' found by delim = NULL is the decimal comma hint's case.
  hint <- 'use decimal_mark = ","?'
  expect_warning(expect_identical(read_csv(plain, delim = NULL), expected), hint, fixed = TRUE)
  gz <- COMPRESSORS$gzip(plain, tempfile())
  for (bytes in list(readBin(plain, "raw", file.size(plain)), readBin(gz, "raw", file.size(gz)))) {
    expect_warning(expect_identical(read_csv(fifo_fed_with(bytes), delim = NULL), expected),
                   hint, fixed = TRUE)
    expect_warning(expect_identical(sniff_csv(fifo_fed_with(bytes), delim = NULL)$delim, ";"),
                   hint, fixed = TRUE)
  }
})

test_that("a named pipe whose writer stops half way through a row", {
  fifo <- fifo_fed_with(charToRaw("a,b,c\n1,2,3\n4,5"))
  expect_error(read_csv(fifo), "CSV row 3 has 2 fields; expected 3", fixed = TRUE)
  fifo <- fifo_fed_with(charToRaw("a,b\n1,\"unfinished"))
  expect_error(read_csv(fifo), "opens a quote that is never closed", fixed = TRUE)
})

test_that("standard input is read through /dev/stdin", {
  skip_on_os("windows")
  plain <- mixed_csv()
  expected <- read_csv(plain)
  result <- tempfile(fileext = ".rds")
  script <- tempfile(fileext = ".R")
  writeLines(c(
    sprintf("library(tolvar, lib.loc = %s)", deparse(dirname(find.package("tolvar")))),
    sprintf("saveRDS(read_csv('/dev/stdin'), %s)", deparse(result))
  ), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  # through a pipe, and redirected from a file
  run_shell(sprintf("cat %s | %s %s", shQuote(plain), shQuote(rscript), shQuote(script)))
  expect_identical(readRDS(result), expected)
  unlink(result)
  run_shell(sprintf("%s %s < %s", shQuote(rscript), shQuote(script), shQuote(plain)))
  expect_identical(readRDS(result), expected)
})

test_that("a device that cannot be read is an error naming it", {
  skip_on_os(c("windows", "mac"))
  skip_if_not(file.exists("/proc/self/mem"))
  expect_nothing_left(
    expect_error(read_csv("/proc/self/mem"), "^Cannot read CSV file: /proc/self/mem: ")
  )
})

test_that("generated frames read the same through every kind of input", {
  skip_on_os("windows")
  for (seed in 1:4) {
    set.seed(seed)
    rows <- sample(c(1, 50, 3000), 1)
    df <- data.frame(
      i = sample(c(-5:5, NA), rows, replace = TRUE),
      d = sample(c(runif(8) * 1e6, NA), rows, replace = TRUE),
      s = sample(c("x", "y z", "\u00e9", "q\"q", NA), rows, replace = TRUE),
      l = sample(c(TRUE, FALSE, NA), rows, replace = TRUE)
    )
    plain <- csv_file(write_csv_text(df, na = "NA"))
    expected <- read_csv(plain)
    bytes <- readBin(plain, "raw", file.size(plain))
    inputs <- c(
      lapply(COMPRESSORS, function(compress) compress(plain, tempfile())),
      list(connection = file(plain), pipe = pipe(paste("cat", shQuote(plain))),
           fifo = fifo_fed_with(bytes))
    )
    for (kind in names(inputs))
      expect_identical(read_csv(inputs[[kind]]), expected, info = paste(kind, seed))
    expect_identical(read_csv(text = rawToChar(bytes)), expected, info = seed)
  }
})

test_that("no temporary file or descriptor is left after reads of every kind", {
  plain <- mixed_csv()
  gz <- COMPRESSORS$gzip(plain, tempfile())
  ragged <- COMPRESSORS$gzip(csv_file(lines("a,b", "1,2", "3")), tempfile())
  expect_nothing_left({
    read_csv(gz)
    sniff_csv(gz)
    con <- rawConnection(readBin(gz, "raw", file.size(gz)))
    read_csv(con)
    close(con)
    expect_error(read_csv(ragged), "CSV row 3 has 1 field; expected 2", fixed = TRUE)
    expect_error(read_csv(gz, col_types = "logical"), "Cannot parse row 2, column 1")
  })
})

test_that("an interrupt while a compressed file is read leaves nothing behind", {
  # Large enough that every limit falls inside the read on any number of
  # threads: a million rows were at times read whole, on many threads,
  # before the reader next looked for an interrupt.
  n <- 4000000
  plain <- csv_file(paste0("a,b\n", strrep("1,x\n", n)))
  gz <- COMPRESSORS$gzip(plain, tempfile())
  skip_without_proc_fd()
  before <- open_resources()
  interrupted <- 0
  for (limit in c(0.005, 0.02, 0.05)) {
    # A time limit is raised from R_CheckUserInterrupt, as an interrupt is.
    result <- with_time_limit(limit, read_csv(gz))
    if (is.character(result)) interrupted <- interrupted + 1
  }
  expect_gt(interrupted, 0)
  expect_identical(open_resources(), before)
  expect_identical(nrow(read_csv(gz)), as.integer(n))
})

test_that("a progress bar shows bytes and then rows when forced on", {
  path <- csv_file(paste0("a,b\n", strrep("1,x\n", 400000)))
  withr_options <- options(cli.progress_show_after = 0, cli.dynamic = FALSE,
                           cli.progress_clear = FALSE)
  on.exit(options(withr_options))
  shown <- capture.output(df <- read_csv(path, progress = TRUE), type = "message")
  expect_identical(nrow(df), 400000L)
  expect_true(any(grepl("Checking CSV|Reading CSV", shown)))
  quiet <- capture.output(invisible(read_csv(path, progress = FALSE)), type = "message")
  expect_identical(quiet, character())
  expect_error(read_csv(path, progress = NA), "'progress' must be TRUE or FALSE", fixed = TRUE)
})

test_that("show_progress follows the session and the option", {
  # testthat runs with TESTTHAT=true and non-interactively
  expect_false(show_progress())
  withr_env <- Sys.getenv("TESTTHAT")
  on.exit(Sys.setenv(TESTTHAT = withr_env))
  Sys.setenv(TESTTHAT = "false")
  old <- options(tolvar.show_progress = FALSE, knitr.in.progress = NULL)
  on.exit(options(old), add = TRUE)
  expect_false(show_progress())
  options(tolvar.show_progress = NULL)
  expect_identical(show_progress(), interactive())
  # Set only around the call: testthat's own helpers look at this option
  # too, and would then ask for knitr.
  options(knitr.in.progress = TRUE)
  while_knitting <- show_progress()
  options(knitr.in.progress = NULL)
  expect_false(while_knitting)
})
