#' Read a CSV input in chunks
#'
#' Reads the input as [read_csv()] does, with the same checks, and hands its
#' rows to `callback` in data frames of at most `chunk_size` rows, so that a
#' file larger than memory can be filtered, summarised or written elsewhere
#' a piece at a time. The first pass runs over the whole input before any
#' chunk is delivered: every chunk has the table's final column types, and
#' an error anywhere in the input is raised before the callback is first
#' called. The second pass then allocates only one chunk's columns at a
#' time, so the memory of the read itself stays bounded by the chunk,
#' whatever the input's size.
#'
#' @param file The input, as for [read_csv()]: a path, a URL or a
#'   connection, or several of them (a character vector, or a list mixing
#'   them) read as one table. Leave it out to give `text` in `...`.
#' @param callback A function called as `callback(chunk, pos)` for each
#'   chunk: `chunk` is a data frame of at most `chunk_size` rows, `pos` the
#'   index in the table of its first row (from 1). A function of one
#'   argument is called with the chunk alone. Returning `FALSE` stops the
#'   read at once, every file and connection released; any other value goes
#'   on. An error in the callback stops the read the same way and reaches
#'   the caller unchanged. [chunk_rbind()] and [chunk_filter()] make
#'   callbacks that collect the rows. A table without rows is delivered as
#'   one chunk of no rows, which has the columns and their types.
#' @param chunk_size The most rows in a chunk: a positive whole number.
#' @param ... The arguments of [read_csv()] (`header`, `delim`, `col_types`,
#'   `text`, `id`, ...), with the same meanings; `n_max` counts the rows
#'   over all chunks.
#'
#' @return `invisible(NULL)`; with a callback made by [chunk_rbind()] or
#'   [chunk_filter()], the data frame it collected.
#' @seealso [read_csv()]
#' @export
#' @examples
#' path <- tolvar_example("example.csv")
#' read_csv_chunked(path, function(chunk, pos) {
#'   cat("rows", pos, "to", pos + nrow(chunk) - 1, "\n")
#' }, chunk_size = 2)
#'
#' # Collected into one data frame, or only the rows a test keeps
#' read_csv_chunked(path, chunk_rbind(), chunk_size = 2)
#' read_csv_chunked(path, chunk_filter(function(chunk) seq_len(nrow(chunk)) == 1),
#'                  chunk_size = 2)
#'
#' # A callback returning FALSE stops the read
#' read_csv_chunked(path, function(chunk, pos) FALSE, chunk_size = 1)
read_csv_chunked <- function(file, callback, chunk_size = 100000L, ...) {
  if (missing(file)) file <- NULL
  if (missing(callback) || !is.function(callback))
    stop("'callback' must be a function of the chunk and its position", call. = FALSE)
  chunks <- list(callback = callback, size = check_chunk_size(chunk_size))
  collector <- inherits(callback, "tolvar_chunk_collector")
  if (collector) attr(callback, "start")()
  # read_csv() as it is, its arguments and checks included, but with the
  # chunk settings where it looks for them.
  reader <- read_csv
  environment(reader) <- list2env(list(chunk_delivery = chunks), parent = environment(read_csv))
  reader(file, ...)
  if (collector) return(attr(callback, "result")())
  invisible(NULL)
}

# What read_csv() passes on as its chunk settings: none, a whole table.
chunk_delivery <- NULL

check_chunk_size <- function(chunk_size) {
  if (!is.numeric(chunk_size) || length(chunk_size) != 1 || is.na(chunk_size) ||
      !is.finite(chunk_size) || chunk_size < 1 || chunk_size != floor(chunk_size))
    stop("'chunk_size' must be a positive whole number", call. = FALSE)
  as.double(chunk_size)
}

#' Callbacks that collect the chunks of a chunked read
#'
#' Callbacks for [read_csv_chunked()], which then returns what they
#' collected: `chunk_rbind()` every row, `chunk_filter()` the rows for
#' which `f(chunk)` is `TRUE` (`NA` counts as `FALSE`), combined into one
#' data frame of the table's columns and types. Collecting every row costs
#' the memory of the whole table, as [read_csv()] does: these are for tests
#' and small jobs, or, for `chunk_filter()`, for a few rows out of a large
#' input.
#'
#' @param f A function of a chunk (a data frame) that returns a logical
#'   vector with one element per row of the chunk.
#' @return A callback for [read_csv_chunked()].
#' @export
#' @examples
#' path <- tolvar_example("example.csv")
#' identical(read_csv_chunked(path, chunk_rbind(), chunk_size = 1), read_csv(path))
chunk_rbind <- function() {
  collect_chunks(function(chunk) chunk)
}

#' @rdname chunk_rbind
#' @export
chunk_filter <- function(f) {
  f <- match.fun(f)
  collect_chunks(function(chunk) {
    keep <- f(chunk)
    if (!is.logical(keep) || length(keep) != nrow(chunk))
      stop("'f' must return a logical vector with one element per row of the chunk",
           call. = FALSE)
    take_rows(chunk, which(keep))
  })
}

# A callback that keeps what `take` makes of each chunk; read_csv_chunked()
# empties it before a read (attribute start) and returns the kept rows as
# one data frame after it (attribute result).
collect_chunks <- function(take) {
  kept <- list()
  structure(
    function(chunk, pos) {
      kept[[length(kept) + 1L]] <<- take(chunk)
      TRUE
    },
    start = function() kept <<- list(),
    result = function() bind_chunks(kept),
    class = c("tolvar_chunk_collector", "function")
  )
}

# Rows of a data frame, each column subset by its own `[` (which keeps the
# classes of dates, date-times and integer64), with automatic row names.
take_rows <- function(frame, rows) {
  new_frame(lapply(frame, function(column) column[rows]), names(frame), length(rows))
}

new_frame <- function(columns, names, nrow) {
  structure(columns, names = names, row.names = .set_row_names(nrow), class = "data.frame")
}

# The chunks as one data frame: each column's values joined, with the
# attributes (class, time zone) of the first chunk's column, as every
# chunk has the table's types.
bind_chunks <- function(chunks) {
  if (length(chunks) == 0) return(NULL)
  first <- chunks[[1]]
  columns <- lapply(seq_along(first), function(j) {
    values <- do.call(c, lapply(chunks, function(chunk) unclass(chunk[[j]])))
    attributes(values) <- attributes(first[[j]])
    values
  })
  new_frame(columns, names(first), sum(vapply(chunks, nrow, 1L)))
}
