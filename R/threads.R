#' The number of threads tolvar reads with
#'
#' The default of the `threads` argument of [read_csv()] and [sniff_csv()]:
#' the option `tolvar.threads` when it is set, else the number of
#' processors this R process may run on (its CPU affinity, which a job
#' scheduler or `taskset` may have narrowed; all the machine's processors
#' where the platform cannot tell). While R CMD check runs (when the
#' environment variable `_R_CHECK_LIMIT_CORES_` is set, and not to
#' `"false"`) the processor count is capped at 2, as CRAN asks.
#'
#' To read with a given number of threads for the rest of a session, set
#' the option, for example `options(tolvar.threads = 4)`; to read one input
#' so, give `threads` to [read_csv()]. Any number of threads gives the same
#' result, bit for bit, as one.
#'
#' @return The number of threads, one positive whole number (an integer).
#'
#' @section Errors:
#' `"'tolvar.threads' option must be a whole number, 1 or more"` when the
#' option is set to anything else.
#'
#' @export
#' @examples
#' tolvar_threads()
#' old <- options(tolvar.threads = 1)
#' tolvar_threads()
#' options(old)
tolvar_threads <- function() {
  threads <- getOption("tolvar.threads")
  if (!is.null(threads)) {
    if (!is_thread_count(threads))
      stop("'tolvar.threads' option must be a whole number, 1 or more", call. = FALSE)
    return(as.integer(threads))
  }
  processors <- .Call(C_available_processors)
  if (limit_cores()) processors <- min(processors, 2L)
  processors
}

# R CMD check sets _R_CHECK_LIMIT_CORES_ so that packages use at most two
# cores; "false" (in any case) turns the limit off, as in the parallel package.
limit_cores <- function() {
  limit <- tolower(Sys.getenv("_R_CHECK_LIMIT_CORES_", ""))
  nzchar(limit) && limit != "false"
}

# One positive whole number, integer or double, that fits an integer.
is_thread_count <- function(x) {
  is.numeric(x) && length(x) == 1 && !is.na(x) && is.finite(x) && x >= 1 &&
    x == floor(x) && x <= .Machine$integer.max
}

check_threads <- function(threads) {
  if (!is_thread_count(threads))
    stop("'threads' must be a whole number, 1 or more", call. = FALSE)
  as.integer(threads)
}

# The bytes of cell text each batch of the threaded second pass holds: the
# internal option tolvar.chunk_bytes, which only tests set (to a few hundred
# bytes, so that batch boundaries fall everywhere); NULL for the default.
chunk_bytes <- function() {
  bytes <- getOption("tolvar.chunk_bytes")
  if (is.null(bytes)) return(NULL)
  if (!is.numeric(bytes) || length(bytes) != 1 || is.na(bytes) || bytes < 1)
    stop("'tolvar.chunk_bytes' option must be a number of bytes, 1 or more", call. = FALSE)
  as.double(bytes)
}
