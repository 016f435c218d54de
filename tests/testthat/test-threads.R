# The thread count: its default, its checks, and results that do not depend on it.

test_that("tolvar_threads() is the option when set, else the processors, capped under check", {
  withr_option <- function(value, code) {
    old <- options(tolvar.threads = value)
    on.exit(options(old))
    code
  }
  expect_identical(withr_option(3, tolvar_threads()), 3L)
  expect_identical(withr_option(1L, tolvar_threads()), 1L)
  for (bad in list(0, -1, 1.5, NA, "2", c(1, 2), Inf)) {
    expect_error(withr_option(bad, tolvar_threads()),
                 "'tolvar.threads' option must be a whole number, 1 or more", fixed = TRUE)
  }

  old_option <- options(tolvar.threads = NULL)
  on.exit(options(old_option))
  old_env <- Sys.getenv("_R_CHECK_LIMIT_CORES_", unset = NA)
  on.exit(if (is.na(old_env)) Sys.unsetenv("_R_CHECK_LIMIT_CORES_")
          else Sys.setenv("_R_CHECK_LIMIT_CORES_" = old_env), add = TRUE)
  Sys.setenv("_R_CHECK_LIMIT_CORES_" = "false")
  processors <- tolvar_threads()
  expect_true(is.integer(processors) && length(processors) == 1 && processors >= 1)
  # never more than the machine has
  expect_lte(processors, max(1L, parallel::detectCores(), na.rm = TRUE))
  Sys.setenv("_R_CHECK_LIMIT_CORES_" = "TRUE")
  expect_identical(tolvar_threads(), min(processors, 2L))
})

test_that("threads must be one whole number, 1 or more, in read_csv and sniff_csv", {
  msg <- "'threads' must be a whole number, 1 or more"
  for (bad in list(0, -2, 2.5, NA, NA_integer_, "2", c(1, 2), integer(), Inf, TRUE)) {
    expect_error(read_csv(text = "a\n1\n", threads = bad), msg, fixed = TRUE)
    expect_error(sniff_csv(text = "a\n1\n", threads = bad), msg, fixed = TRUE)
  }
  expect_identical(read_csv(text = "a\n1\n", threads = 2L), data.frame(a = 1L))
  expect_identical(sniff_csv(text = "a\n1\n", threads = 2)$nrow, 1L)
  # threads is the last argument of both
  expect_identical(tail(names(formals(read_csv)), 1), "threads")
  expect_identical(tail(names(formals(sniff_csv)), 1), "threads")
})

test_that("the native reader refuses a thread count the R functions would not pass", {
  options <- function(threads) {
    list(header = NA, delim = ",", na = "NA", col_types = NULL, col_names = NULL,
         col_select = NULL, skip = 0, n_max = Inf, comment = "", trim_ws = FALSE,
         encoding = "UTF-8", sniff = FALSE, threads = threads)
  }
  for (bad in list(0, 1.5, NA_real_, NA_integer_, "1", c(1L, 2L), -1L)) {
    expect_error(.Call(tolvar:::C_read_csv_options, NULL, "a\n1\n", options(bad)),
                 "Option 'threads' has a value the reader cannot take", fixed = TRUE)
  }
  # a count beyond any machine reads all the same
  expect_identical(.Call(tolvar:::C_read_csv_options, NULL, "a\n1\n", options(1e6)),
                   data.frame(a = 1L))
})

# Reads `args` with one thread and with 2, 3, 4 and 7 (tiny inputs, tiny
# batches, so that batch boundaries fall everywhere: between the two rows
# of a quoted line break, after a CR, on blank and comment rows), and
# expects identical values and warnings, or the same error message. `args` may be a
# function that makes them afresh for each read (a connection is read once).
expect_thread_invariant <- function(args, info = NULL) {
  make_args <- if (is.function(args)) args else function() args
  # The value or the error's message, and the warnings, as one list.
  read_with <- function(threads) {
    warnings <- character()
    value <- withCallingHandlers(
      tryCatch(do.call(read_csv, c(make_args(), threads = threads)), error = conditionMessage),
      warning = function(w) {
        warnings <<- c(warnings, conditionMessage(w))
        invokeRestart("muffleWarning")
      })
    list(value = value, warnings = warnings)
  }
  one <- read_with(1L)
  for (threads in c(2L, 3L, 4L, 7L))
    expect_identical(read_with(threads), one, info = paste(threads, "threads", info))
  invisible(one$value)
}

with_tiny_batches <- function(bytes, code) {
  old <- options(tolvar.chunk_bytes = bytes)
  on.exit(options(old))
  code
}

test_that("any number of threads reads generated inputs as one thread does", {
  set.seed(20)
  with_tiny_batches(64, for (round in 1:25) {
    frame <- random_frame(sample(1:60, 1), sample(1:6, 1))
    cells <- lapply(frame$df, format_cells)
    # blank and comment rows, CR LF or LF, among the data rows
    text <- write_cells(cells, names(frame$df), eol = sample(c("\n", "\r\n"), 1))
    rows <- strsplit(text, "(?<=\n)", perl = TRUE)[[1]]
    extra <- sample(c("\n", "# note\n", "\r\n"), max(1, length(rows) %/% 5), replace = TRUE)
    at <- sort(sample(2:length(rows), length(extra), replace = TRUE))
    rows <- append(rows, "", 0)
    for (k in rev(seq_along(at))) rows <- append(rows, extra[k], at[k])
    text <- paste(rows, collapse = "")
    args <- list(text = text, na = "<NA>", comment = "#")
    info <- text
    expect_thread_invariant(args, info)
    expect_thread_invariant(c(args, list(col_types = frame$types)), info)
    expect_thread_invariant(c(args, list(n_max = sample(0:10, 1), skip = sample(0:2, 1))), info)
    select <- sample(seq_along(frame$df), sample(seq_along(frame$df), 1))
    expect_thread_invariant(c(args, list(col_select = select)), info)
    expect_thread_invariant(c(args, list(trim_ws = TRUE, col_types = NULL)), info)
  })
})

test_that("short rows filled and blank lines kept read alike with any number of threads", {
  set.seed(18)
  with_tiny_batches(48, for (round in 1:15) {
    frame <- random_frame(sample(1:60, 1), sample(2:6, 1))
    cells <- do.call(cbind, lapply(frame$df, function(col) {
      text <- format_cells(col)
      ifelse(is.na(text), "<NA>", text)
    }))
    # about a third of the rows cut short, a tenth blank
    rows <- vapply(seq_len(nrow(cells)), function(i) {
      width <- if (runif(1) < 0.3) sample(ncol(cells) - 1, 1) else ncol(cells)
      paste(cells[i, seq_len(width)], collapse = ",")
    }, "")
    rows[runif(length(rows)) < 0.1] <- ""
    text <- paste0(paste(c(paste(csv_quote(names(frame$df)), collapse = ","), rows),
                         collapse = "\n"), "\n")
    for (na in list("<NA>", NULL)) {
      args <- list(text = text, na = na, fill = TRUE, skip_empty_rows = FALSE)
      expect_thread_invariant(args, text)
      expect_thread_invariant(c(args, list(col_types = frame$types)), text)
    }
  })
})

test_that("dates, date-times, 64-bit integers and every input kind read alike with threads", {
  n <- 300
  days <- format(as.Date("2000-01-01") + seq_len(n) * 7)
  text <- paste0("id,day,at,big,note\n",
                 paste0(seq_len(n), ",", days, ",", days, "T12:30:00Z,", 9007199254740993 + 0,
                        ",\"line\nbreak\"\r\n", collapse = ""))
  text <- gsub("9007199254740992", "9007199254740993", text, fixed = TRUE)
  path <- csv_file(text)
  gz <- tempfile(fileext = ".csv.gz")
  con <- gzfile(gz, "wb")
  writeBin(charToRaw(text), con)
  close(con)
  latin1 <- tempfile()
  writeBin(c(charToRaw("x,y\n"), rep(c(charToRaw("1,caf"), as.raw(0xe9), charToRaw("\n")), 50)),
           latin1)
  with_tiny_batches(200, {
    expect_thread_invariant(list(text = text, guess_dates = TRUE))
    expect_thread_invariant(list(path, guess_dates = TRUE))
    expect_thread_invariant(list(gz))
    expect_thread_invariant(list(latin1, encoding = "latin1"))
    # a connection not open: each read opens and closes its own
    expect_thread_invariant(function() list(file(path)))
    if (requireNamespace("bit64", quietly = TRUE))
      expect_thread_invariant(list(path, col_types = c(big = "integer64")))
  })
  expect_identical(read_csv(path, threads = 2L, guess_dates = TRUE, col_select = "day")$day,
                   as.Date(days))
  unlink(c(path, gz, latin1))
})

test_that("inputs with faults in several batches give the one-thread error", {
  body <- paste0(seq_len(200), ",", seq_len(200) / 4, "\n", collapse = "")
  faults <- list(
    ragged = c("1,2,3\n", "4\n"),
    value = c("x,1\n", "y,2\n"),
    nul = c("1,a@b\n", "2,c@d\n"),  # @ becomes a NUL byte
    utf8 = c("1,a%b\n", "2,c%d\n")  # % becomes a byte that is not UTF-8
  )
  for (name in names(faults)) {
    lines <- strsplit(body, "(?<=\n)", perl = TRUE)[[1]]
    lines[50] <- faults[[name]][1]
    lines[150] <- faults[[name]][2]
    raw <- charToRaw(paste0("a,b\n", paste(lines, collapse = "")))
    raw[raw == charToRaw("@")] <- as.raw(0)
    raw[raw == charToRaw("%")] <- as.raw(0xff)
    path <- tempfile()
    writeBin(raw, path)
    types <- if (name == "value") c("integer", "double") else NULL
    one <- with_tiny_batches(100, expect_thread_invariant(list(path, col_types = types), name))
    expect_type(one, "character")  # an error message
    expect_match(one, "row (51|52)\\b", info = name)
    unlink(path)
  }
})

test_that("a read with threads leaves no descriptor, temporary file or thread behind", {
  skip_without_proc_fd()
  path <- csv_file(paste0("a,b\n", paste0(1:2000, ",", 1:2000 / 3, "\n", collapse = "")))
  threads_now <- function() length(list.files("/proc/self/task"))
  before <- threads_now()
  with_tiny_batches(100, expect_nothing_left({
    read_csv(path, threads = 2L)
    try(read_csv(text = "a,b\n1,2\n3\n", threads = 2L), silent = TRUE)
  }))
  expect_identical(threads_now(), before)
  unlink(path)
})

test_that("numbers with other marks convert on the second pass's converters as on one thread", {
  # guess_dates with a date_format reads the first pass on one thread, so
  # the second hands batches of rows to converters, each with its own room
  # for the cells it rewrites (an exponent, more than sixteen bytes).
  set.seed(21)
  n <- 400
  amounts <- suppressWarnings(format(round(rnorm(n) * 10^sample(0:9, n, TRUE), 2),
                                     big.mark = ".", decimal.mark = ",", trim = TRUE,
                                     scientific = FALSE))
  amounts[sample(n, 20)] <- c("1,5e3", "-2,25E-2", "12.345.678.901.234,5", "9.007.199.254.740.993")
  counts <- suppressWarnings(format(sample(-3e9:3e9, n), big.mark = ".", trim = TRUE))
  counts[sample(n, 10)] <- "NA"
  days <- format(as.Date("2001-02-03") + seq_len(n), "%d.%m.%Y")
  text <- paste0("amount;count;small;day\n",
                 paste(amounts, counts, sample(c("1.000", "-12", "7"), n, TRUE), days, sep = ";",
                       collapse = "\n"), "\n")
  args <- list(text = text, delim = ";", decimal_mark = ",", grouping_mark = ".",
               date_format = "%d.%m.%Y", guess_dates = TRUE)
  stages <- character()
  old <- options(tolvar.chunk_bytes = 64,
                 tolvar.internal_test_hook = function(at) stages <<- c(stages, at))
  on.exit(options(old))
  value <- expect_thread_invariant(args)
  expect_true("second pass converters started" %in% stages)
  expect_identical(vapply(value, function(col) class(col)[1], ""),
                   c(amount = "numeric", count = "numeric", small = "integer", day = "Date"))
  expect_identical(value$amount, as.numeric(gsub(",", ".", gsub(".", "", amounts, fixed = TRUE),
                                                 fixed = TRUE)))
  # A count beyond the integer range under a given type: the one-thread error.
  expect_thread_invariant(c(args, list(col_types = "dicD")))
})

test_that("with several inputs, rows that fit one batch per input start no converters", {
  # A row limit reads each input's first pass on one thread, so the second
  # fills in batches; 64-byte batches over two number columns hold
  # 64 / (4 * 2) = 8 rows. Five inputs of 8 rows hold more rows together,
  # but each fits one batch; one of 9 rows does not.
  input <- function(rows) csv_file(paste0("a,b\n", strrep("1,2.5\n", rows)))
  converters_started <- function(paths) {
    stages <- character()
    old <- options(tolvar.chunk_bytes = 64,
                   tolvar.internal_test_hook = function(at) stages <<- c(stages, at))
    on.exit(options(old))
    result <- read_csv(paths, threads = 2, n_max = 1000)
    expect_identical(result, read_csv(paths, threads = 1, n_max = 1000))
    "second pass converters started" %in% stages
  }
  eights <- vapply(1:5, function(i) input(8), "")
  expect_false(converters_started(eights))
  expect_true(converters_started(c(eights, input(9))))
})

test_that("an error or interrupt while threads read either pass leaves no thread, descriptor or memory behind", {
  skip_without_proc_fd()
  thread_count <- function() length(list.files("/proc/self/task"))
  # b is NA in the first row, so that a read on one thread makes its text
  # in the second pass too.
  path <- csv_file(paste0("a,b,c\n0,NA,0\n", strrep("1,\"x\ny\",2.5\n", 20000)))
  old <- options(tolvar.chunk_bytes = 4096)
  on.exit(options(old))
  one <- read_csv(path, threads = 1)
  before <- c(threads = thread_count(), fds = open_fd_count())
  memory_before <- virtual_memory_mib()
  # The hook runs on R's thread while the workers read: an R error there
  # unwinds the read as an interrupt does.
  # A row limit reads the first pass on one thread; the second then hands
  # batches of rows to converters.
  stages <- list(c("first pass threads started", Inf), c("second pass threads started", Inf),
                 c("second pass converters started", 19000))
  for (case in stages) {
    stage <- case[[1]]
    options(tolvar.internal_test_hook = function(at) if (at == stage) stop("stopped at ", at))
    for (i in 1:5)
      expect_error(read_csv(path, threads = 2, n_max = as.numeric(case[[2]])),
                   paste("stopped at", stage), fixed = TRUE)
    options(tolvar.internal_test_hook = NULL)
    expect_identical(c(threads = thread_count(), fds = open_fd_count()), before)
  }
  expect_lt(virtual_memory_mib() - memory_before, 64)
  # An interrupt (a time limit is raised where an interrupt is) in the middle.
  interrupted <- 0
  for (i in 1:3) {
    result <- with_time_limit(0.02, read_csv(path, threads = 2))
    if (is.character(result)) interrupted <- interrupted + 1
  }
  expect_identical(c(threads = thread_count(), fds = open_fd_count()), before)
  expect_identical(read_csv(path, threads = 2), one)
})

test_that("a read making many strings stays interruptible while it makes them", {
  skip_on_os("windows")
  skip_without_proc_fd()
  thread_count <- function() length(list.files("/proc/self/task"))
  # A million different strings: on one thread they are made from runs of
  # the kept text, on two from each chunk's cells; the reader looks for an
  # interrupt every few thousand strings (how often is tested natively). The
  # file is written from bytes, so that R holds none of its strings before
  # a read makes them.
  n <- 1000000
  i <- seq_len(n) - 1L
  digits <- vapply(7:0, function(p) as.raw(48L + (i %/% 10L^p) %% 10L), raw(n))
  path <- tempfile(fileext = ".csv")
  on.exit(unlink(path), add = TRUE)
  writeBin(c(charToRaw("id\n"), as.vector(rbind(charToRaw("k"), t(digits), charToRaw("\n")))), path)
  before <- c(threads = thread_count(), fds = open_fd_count())
  cases <- list(list(threads = 1L, stage = "between passes"),
                list(threads = 2L, stage = "second pass threads started"))
  for (case in cases) {
    # An interrupt that reaches R as the strings start is taken by the read;
    # one it did not take would be taken by the pause after it.
    options(tolvar.internal_test_hook = function(at)
      if (at == case$stage) tools::pskill(Sys.getpid(), tools::SIGINT))
    inside <- FALSE
    where <- tryCatch({
      inside <- TRUE
      read_csv(path, threads = case$threads)
      inside <- FALSE
      Sys.sleep(0.05)
      "nowhere"
    }, interrupt = function(e) if (inside) "in the read" else "after it")
    options(tolvar.internal_test_hook = NULL)
    expect_identical(where, "in the read", info = case$stage)
    expect_identical(c(threads = thread_count(), fds = open_fd_count()), before)
    whole <- read_csv(path, threads = case$threads)
    expect_identical(whole$id[c(1, n)], c("k00000000", sprintf("k%08d", n - 1)))
  }
})

test_that("an interrupt while kept numbers are copied into the columns leaves nothing behind", {
  skip_on_os("windows")
  skip_without_proc_fd()
  thread_count <- function() length(list.files("/proc/self/task"))
  # A wide table: its rows are kept in blocks and copied into the columns
  # once the first pass is over, in groups of columns, on every thread.
  columns <- 400
  rows <- 2500
  row <- paste(sprintf("%d.5", seq_len(columns) %% 10), collapse = ",")
  path <- csv_file(paste0(paste0("c", seq_len(columns), collapse = ","), "\n",
                          strrep(paste0(row, "\n"), rows)))
  old <- options(tolvar.chunk_bytes = 65536)
  on.exit(options(old), add = TRUE)
  expected <- read_csv(path, threads = 1)
  before <- c(threads = thread_count(), fds = open_fd_count())
  memory_before <- virtual_memory_mib()
  # An interrupt that reaches R as the copy starts (the copy of this table
  # takes about a millisecond, too short for a time limit to bite): the
  # read takes it at the copy's first look, after one group of columns. An
  # interrupt the read does not take is taken by the pause after it.
  interrupted_where <- function(threads) {
    inside <- FALSE
    tryCatch({
      inside <- TRUE
      read_csv(path, threads = threads)
      inside <- FALSE
      Sys.sleep(0.05)
      "nowhere"
    }, interrupt = function(e) if (inside) "in the read" else "after it")
  }
  options(tolvar.internal_test_hook = function(at)
    if (at == "between passes") tools::pskill(Sys.getpid(), tools::SIGINT))
  on.exit(options(tolvar.internal_test_hook = NULL), add = TRUE)
  for (threads in c(1L, 2L))
    for (i in 1:3) expect_identical(interrupted_where(threads), "in the read", info = threads)
  options(tolvar.internal_test_hook = NULL)
  expect_identical(c(threads = thread_count(), fds = open_fd_count()), before)
  expect_lt(virtual_memory_mib() - memory_before, 64)
  expect_identical(read_csv(path, threads = 2), expected)
})
