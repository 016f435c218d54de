# What `file` may be, turned into what the native reader opens: a path.
#
# A path is read as it is (compressed files, named pipes and devices are
# the native input layer's business). A URL is downloaded to a temporary
# file first, and an R connection copied to one, a chunk at a time, so that
# memory stays bounded whatever the input's size. Temporary files are
# removed, and connections opened here closed, when the read ends, however
# it ends; messages name the URL or the connection, not the temporary file.

# Calls read(file) with a URL or a connection in `file` replaced by the
# path of a temporary copy, and returns its result. Anything else goes to
# read() as it is, to be checked there.
with_input <- function(file, read) {
  if (inherits(file, "connection")) {
    temp <- input_tempfile()
    on.exit(unlink(temp), add = TRUE)
    copy_connection(file, temp)
    return(named_input_errors(read(temp), temp, connection_name(file)))
  }
  if (is_url(file)) {
    temp <- input_tempfile()
    on.exit(unlink(temp), add = TRUE)
    download_input(file, temp)
    return(named_input_errors(read(temp), temp, file))
  }
  read(file)
}

is_url <- function(file) {
  is.character(file) && length(file) == 1 && !is.na(file) &&
    grepl("^(https?|ftp|file)://", file, ignore.case = TRUE)
}

input_tempfile <- function() tempfile("tolvar-input-")

connection_name <- function(con) {
  description <- tryCatch(summary(con)$description, error = function(e) "")
  sprintf("connection \"%s\"", description)
}

CONNECTION_CHUNK_BYTES <- 1048576L

# Copies what the connection delivers to `path`, in binary. A connection
# that is not open is opened for the copy and closed after it.
copy_connection <- function(con, path) {
  name <- connection_name(con)
  fail <- function(e) {
    stop(sprintf("Cannot read CSV from %s: %s", name, conditionMessage(e)), call. = FALSE)
  }
  if (!isOpen(con)) {
    # Closing destroys the connection, also one that failed to open.
    on.exit(close(con), add = TRUE)
    tryCatch(open(con, "rb"), error = fail)
  }
  out <- file(path, "wb")
  on.exit(close(out), add = TRUE)
  tryCatch(
    repeat {
      chunk <- readBin(con, "raw", CONNECTION_CHUNK_BYTES)
      if (length(chunk) == 0) break
      writeBin(chunk, out)
    },
    error = fail
  )
  invisible(path)
}

# Downloads `url` to `path` with R's own download.file; any failure is an
# error naming the URL and the reason R gives.
download_input <- function(url, path) {
  fail <- function(reason) {
    stop(sprintf("Cannot download CSV file: %s: %s", url, reason), call. = FALSE)
  }
  # R gives the cause (refused, not found, ...) as warnings before its error.
  warnings <- character()
  keep_warning <- function(w) {
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  }
  reason <- function(last) paste(unique(c(warnings, last)), collapse = "; ")
  status <- tryCatch(
    withCallingHandlers(utils::download.file(url, path, mode = "wb", quiet = TRUE),
                        warning = keep_warning),
    error = function(e) fail(reason(conditionMessage(e)))
  )
  if (!identical(as.integer(status), 0L)) fail(reason(sprintf("download status %s", status)))
  invisible(path)
}

# Runs `expr`; an error that quotes the temporary path quotes `name` instead.
named_input_errors <- function(expr, temp, name) {
  withCallingHandlers(expr, error = function(e) {
    message <- conditionMessage(e)
    if (grepl(temp, message, fixed = TRUE)) {
      stop(simpleError(gsub(temp, name, message, fixed = TRUE), conditionCall(e)))
    }
  })
}

#' Whether tolvar shows progress bars
#'
#' The default of the `progress` argument of [read_csv()] and
#' [sniff_csv()]. It is `TRUE` in an interactive session, unless the option
#' `tolvar.show_progress` is `FALSE`, and `FALSE` while knitr or R Markdown
#' renders a document and while testthat runs tests. A bar appears only on
#' a read that lasts longer than cli's `cli.progress_show_after` option
#' (two seconds by default): the input's bytes through the first pass,
#' its rows through the second.
#'
#' @return `TRUE` or `FALSE`.
#' @export
#' @examples
#' show_progress()
show_progress <- function() {
  interactive() &&
    !isFALSE(getOption("tolvar.show_progress", TRUE)) &&
    !isTRUE(getOption("knitr.in.progress")) &&
    !isTRUE(getOption("rstudio.notebook.executing")) &&
    !identical(Sys.getenv("TESTTHAT"), "true")
}
