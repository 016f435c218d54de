# What `file` may be, turned into what the native reader opens.
#
# A path is read as it is (compressed files, named pipes and devices are
# the native input layer's business). A URL is downloaded to a temporary
# file first, and an R connection copied to one, a chunk at a time, so that
# memory stays bounded whatever the input's size. The temporary file is
# removed, and a connection opened here closed, when the read ends, however
# it ends; messages name the URL or the connection, not the temporary file.

# Returns `file` (the input as messages name it: a path, the URL, or the
# connection's description) and `path`, the temporary copy to open, or NULL
# when `file` itself is opened. The copy is removed when `frame` (the
# caller's) exits.
resolve_input <- function(file, frame = parent.frame()) {
  if (inherits(file, "connection")) {
    # Named before the copy, which destroys a connection it had to open.
    name <- connection_name(file)
    temp <- temporary_input(frame)
    copy_connection(file, temp)
    return(list(file = name, path = temp))
  }
  if (is_url(file)) {
    temp <- temporary_input(frame)
    download_input(file, temp)
    return(list(file = file, path = temp))
  }
  if (is.character(file)) file <- path.expand(file)
  list(file = file, path = NULL)
}

# `file` as a list of inputs: one path, URL or connection, a character
# vector of paths and URLs, or a list mixing them with connections.
input_items <- function(file) {
  bad <- function(problem) {
    stop(sprintf("'file' must be a single non-missing file path, or several: %s", problem),
         call. = FALSE)
  }
  if (inherits(file, "connection")) return(list(file))
  if (!is.character(file) && !(is.list(file) && !is.object(file)))
    bad("give a path, a URL or a connection, or a character vector or list of them")
  if (length(file) == 0) bad("it is empty")
  items <- as.list(file)
  for (k in seq_along(items)) {
    item <- items[[k]]
    if (inherits(item, "connection")) next
    if (!is.character(item) || length(item) != 1)
      bad(sprintf("element %d is not a path, a URL or a connection", k))
    if (is.na(item)) bad(sprintf("element %d is NA", k))
  }
  items
}

# Every input of `file`, resolved: `names`, each as the caller gave it (a
# connection by its description), for the id column and for messages about
# one of several inputs; `files`, each as the native reader names it in its
# own messages; `open`, the temporary copy to open, or NA where the file
# itself is opened. NULL for no `file`.
resolve_inputs <- function(file, frame = parent.frame()) {
  if (is.null(file)) return(NULL)
  items <- input_items(file)
  resolved <- lapply(items, resolve_input, frame = frame)
  names <- vapply(seq_along(items), function(k) {
    if (is.character(items[[k]])) items[[k]] else resolved[[k]]$file
  }, "")
  list(names = names, files = vapply(resolved, function(r) r$file, ""),
       open = vapply(resolved, function(r) if (is.null(r$path)) NA_character_ else r$path, ""))
}

# Runs the native reader over the resolved inputs, or the text, with the
# checked options; with `chunks` (the callback and the chunk size) the rows
# go to the callback in chunks. Among several inputs, an error of the
# reader is raised again naming the input it is about (the reader tells
# which through `state`), unless it already does; an error of the callback
# goes on unchanged.
read_inputs <- function(inputs, text, options, chunks = NULL, name_repair = "minimal") {
  files <- inputs$files
  options$open_paths <- inputs$open
  options$input_names <- inputs$names
  state <- new.env(parent = emptyenv())
  options$state <- state
  text <- as_session_utf8(join_text_lines(text))
  run <- function() {
    if (is.null(chunks)) return(.Call(C_read_csv_options, files, text, options))
    .Call(C_read_csv_chunked, files, text, options,
          chunk_caller(chunks$callback, state, name_repair), chunks$size)
  }
  result <- if (length(files) < 2) run() else withCallingHandlers(run(), error = function(e) {
    k <- state$input
    if (is.null(k) || isTRUE(state$in_callback)) return()
    message <- conditionMessage(e)
    if (grepl(files[[k]], message, fixed = TRUE)) return()
    stop(sprintf("\"%s\": %s", files[[k]], message), call. = FALSE)
  })
  repair_result_names(result, name_repair)
}

# The column names of a result as `name_repair` asks: "minimal" keeps them
# as the input has them; "unique" names an empty one V<k>, by its position
# as a file without a header is named, and makes repeated ones unique with
# make.unique(); "universal" makes syntactic, unique names with
# make.names(). A sniff result's names are repaired alike.
repair_names <- function(names, name_repair) {
  switch(name_repair,
    minimal = names,
    unique = {
      empty <- is.na(names) | names == ""
      names[empty] <- paste0("V", which(empty))
      make.unique(names)
    },
    universal = make.names(names, unique = TRUE))
}

repair_result_names <- function(result, name_repair) {
  if (identical(name_repair, "minimal") || is.null(result)) return(result)
  if (is.data.frame(result)) {
    names(result) <- repair_names(names(result), name_repair)
  } else if (is.list(result) && !is.null(result$col_names)) {
    result$col_names <- repair_names(result$col_names, name_repair)
  }
  result
}

check_name_repair <- function(name_repair) {
  choices <- c("unique", "minimal", "universal")
  if (identical(name_repair, choices)) return("unique")
  if (!is.character(name_repair) || length(name_repair) != 1 || is.na(name_repair) ||
      !name_repair %in% choices)
    stop("'name_repair' must be one of \"unique\", \"minimal\" or \"universal\"", call. = FALSE)
  name_repair
}

# The callback as the reader calls it, with the chunk and its position;
# a callback of one argument gets the chunk alone. While it runs, `state`
# says so, so that its errors are not taken for the reader's.
chunk_caller <- function(callback, state, name_repair = "minimal") {
  arguments <- names(formals(args(callback)))
  takes_position <- length(arguments) != 1 || identical(arguments, "...")
  function(chunk, pos) {
    state$in_callback <- TRUE
    on.exit(state$in_callback <- FALSE)
    chunk <- repair_result_names(chunk, name_repair)
    if (takes_position) callback(chunk, pos) else callback(chunk)
  }
}

# A temporary file name, removed when `frame` exits.
temporary_input <- function(frame) {
  temp <- tempfile("tolvar-input-")
  do.call(on.exit, list(bquote(unlink(.(temp))), add = TRUE), envir = frame)
  temp
}

is_url <- function(file) {
  is.character(file) && length(file) == 1 && !is.na(file) &&
    grepl("^(https?|ftp|file)://", file, ignore.case = TRUE)
}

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
  read_chunk <- if (identical(summary(con)$text, "text")) text_chunk_reader(con) else binary_chunk
  # R's connections report damaged data (a corrupt xzfile, say) with a
  # warning and go on with what they have: that is a failure here, since
  # part of the data would be read as all of it.
  tryCatch(
    repeat {
      chunk <- read_chunk(con)
      if (length(chunk) == 0) break
      writeBin(chunk, out)
    },
    error = fail, warning = fail
  )
  invisible(path)
}

binary_chunk <- function(con) readBin(con, "raw", CONNECTION_CHUNK_BYTES)

# A connection the caller opened in text mode refuses readBin. readChar
# takes its bytes as they are (with a warning about text mode that does not
# apply to bytes); a textConnection, which holds lines rather than bytes,
# gives its lines, each ended by a line feed.
text_chunk_reader <- function(con) {
  if (inherits(con, "textConnection")) {
    return(function(con) {
      lines <- readLines(con, n = 10000L)
      if (length(lines) == 0) raw() else charToRaw(paste0(paste(lines, collapse = "\n"), "\n"))
    })
  }
  function(con) {
    text <- withCallingHandlers(
      readChar(con, CONNECTION_CHUNK_BYTES, useBytes = TRUE),
      warning = function(w) {
        if (grepl("text connection used with readChar", conditionMessage(w), fixed = TRUE))
          invokeRestart("muffleWarning")
      }
    )
    if (length(text) == 0) raw() else charToRaw(text)
  }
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
#' @importFrom cli cli_progress_bar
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
