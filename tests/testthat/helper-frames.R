# Random data frames of every column type, for the property tests.

random_logical <- function(n) sample(c(TRUE, FALSE, NA), n, replace = TRUE, prob = c(4, 4, 1))

random_integer <- function(n) {
  pool <- c(-2147483647L, 2147483647L, 0L, -1L, 1L)
  x <- ifelse(runif(n) < 0.2, sample(pool, n, replace = TRUE),
              as.integer(round(runif(n, -2147483647, 2147483647))))
  x[runif(n) < 0.1] <- NA
  x
}

random_double <- function(n) {
  pool <- c(.Machine$double.xmax, -.Machine$double.xmax, .Machine$double.xmin,
            4.9e-324, 2.2250738585072009e-308, 1e22, 1e23, 0.1, -0.5, 0, Inf, -Inf, NaN)
  x <- ifelse(runif(n) < 0.3, sample(pool, n, replace = TRUE),
              runif(n, -1, 1) * 10^sample(-300:300, n, replace = TRUE))
  x[runif(n) < 0.1] <- NA
  x
}

# Texts of doubles in the many forms R's converter accepts.
double_texts <- function(x) {
  forms <- list(
    function(v) sprintf("%.17g", v),
    function(v) sprintf("%.15g", v),
    function(v) sprintf("%.25e", v),
    function(v) sub("e", "E", sprintf("%.3e", v)),
    function(v) sprintf("%.20f", v)
  )
  out <- vapply(seq_along(x), function(i) forms[[sample(length(forms), 1)]](x[i]), "")
  out[is.infinite(x)] <- ifelse(x[is.infinite(x)] > 0, sample(c("Inf", "+Inf"), 1), "-Inf")
  out[is.nan(x)] <- "NaN"
  out
}

random_string <- function(n) {
  pieces <- c("a", "Z", "0", " ", ",", ";", "\"", "\"\"", "\n", "\r\n", "\t", "\u00e9",
              "\u65e5\u672c", "\U0001F600", "NA", "'", "\\")
  x <- vapply(seq_len(n), function(i) {
    paste(sample(pieces, sample(0:6, 1), replace = TRUE), collapse = "")
  }, "")
  x[runif(n) < 0.1] <- NA
  x
}

random_frame <- function(nrow, ncol) {
  makers <- list(logical = random_logical, integer = random_integer,
                 double = random_double, character = random_string)
  types <- sample(names(makers), ncol, replace = TRUE)
  cols <- lapply(types, function(t) makers[[t]](nrow))
  names(cols) <- paste0("col", seq_len(ncol), sample(c("", " x", ",y", "\u00e9"), ncol, replace = TRUE))
  df <- as.data.frame(cols, stringsAsFactors = FALSE, optional = TRUE)
  names(df) <- names(cols)
  list(df = df, types = types)
}
