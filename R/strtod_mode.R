#' Query or set how decimal text becomes doubles
#'
#' When the package is loaded it converts a fixed set of test numbers both
#' with R's own converter and with each of its faster conversion modes, and
#' keeps the first mode that gives exactly R's bits on all of them (or mode
#' 2, which calls R's converter for every value, when none does). So
#' [read_csv()] gives the same doubles as [as.numeric()] on the same text.
#' Setting a mode by hand overrides that choice for the rest of the session.
#'
#' The modes are:
#' * 0: double arithmetic, fast path;
#' * 1: 80-bit extended arithmetic, fast path;
#' * 2: R's own converter for every value;
#' * 3: 80-bit extended arithmetic, digit by digit;
#' * 4: double arithmetic, digit by digit.
#'
#' @param mode `NULL` to query the mode, or a whole number from 0 to 4
#'   (integer or double) to set it.
#'
#' @return The mode in force before the call, an integer from 0 to 4.
#'
#' @section Errors:
#' `"'mode' must be a single integer from 0 to 4"` for anything else than
#' `NULL` or one whole number from 0 to 4.
#'
#' @export
#' @examples
#' strtod_mode()
#' old <- strtod_mode(2L)
#' read_csv(text = "x\n0.1\n")
#' strtod_mode(old)
strtod_mode <- function(mode = NULL) {
  whole_mode <- is.double(mode) && length(mode) == 1L && !is.na(mode) &&
    mode == trunc(mode) && mode >= 0 && mode <= 4
  if (whole_mode) mode <- as.integer(mode)
  .Call(C_strtod_mode, mode)
}
