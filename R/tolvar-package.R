#' tolvar: strict, exact and fast CSV reading
#'
#' @keywords internal
#' @useDynLib tolvar, .registration = TRUE
"_PACKAGE"
