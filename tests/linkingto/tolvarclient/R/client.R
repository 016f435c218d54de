# Thin wrappers over the native routines; each one reaches tolvar only
# through the callables that tolvar registered.

# Rows of a CSV text, each a character vector of its cells.
parse_rows <- function(text, delim = ",") .Call(C_parse_rows, text, delim)

# Doubles from texts: NA for NA and for texts that are not a double.
as_double <- function(x) .Call(C_as_double, x)

# The type tolvar infers for a column of texts; "NA" is the NA string.
infer_type <- function(x) {
  c("logical", "integer", "double", "character")[.Call(C_infer_type, x) + 1L]
}

# The names of the functions the client looked up.
callable_names <- function() .Call(C_callable_names)

# The parser's version text.
parser_version <- function() .Call(C_parser_version)
