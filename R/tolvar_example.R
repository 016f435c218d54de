#' Path to an example CSV file shipped with tolvar
#'
#' @param file Name of an example file, or `NULL` to list them.
#'
#' @return The full path of the file, or the names of the example files.
#'
#' @section Errors:
#' An error when no example file of that name exists.
#'
#' @export
#' @examples
#' tolvar_example()
#' read_csv(tolvar_example("example.csv"))
tolvar_example <- function(file = NULL) {
  if (is.null(file)) return(dir(system.file("extdata", package = "tolvar")))
  system.file("extdata", file, package = "tolvar", mustWork = TRUE)
}
