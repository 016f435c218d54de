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
#' * 1: extended (`long double`) arithmetic, fast path;
#' * 2: R's own converter for every value;
#' * 3: extended (`long double`) arithmetic, digit by digit;
#' * 4: double arithmetic, digit by digit.
#'
#' @section Platforms:
#' R's converter accumulates the digits in the platform's `long double`, so
#' the choice follows what that type is:
#' * x86-64: the x87 80-bit extended format. The self-test chooses mode 1,
#'   which computes as R does with fewer operations; mode 1 is not tried
#'   when the processor has been set to round to 53 bits.
#' * 64-bit ARM Linux (aarch64): IEEE 128-bit quadruple precision, computed
#'   in software by R and by modes 1 and 3 alike. The self-test chooses
#'   mode 1 when it agrees with R, as it does with Debian's R.
#' * 64-bit ARM macOS (Apple silicon): `long double` is the double format
#'   itself, so modes 1 and 3 would only repeat modes 0 and 4 more slowly
#'   and are not tried; the self-test chooses mode 0 when R computes in
#'   double, else mode 2.
#' * Any other platform: the same rules. Whatever the platform, a mode is
#'   kept only if it gives R's bits on every test number, and mode 2 is the
#'   fallback, so the values read never depend on the choice.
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
