# The client reaches tolvar only through the registered callables; these
# tests compare what it gets with tolvar's own reader and with base R.

tolvar_library <- function() getLoadedDLLs()[["tolvar"]][["path"]]

# Function symbols (nm type T) a shared object defines, or needs (type U).
symbols <- function(path, type) {
  lines <- system2("nm", c("-D", shQuote(path)), stdout = TRUE)
  fields <- strsplit(trimws(lines), "[[:space:]]+")
  pick <- vapply(fields, function(f) length(f) >= 2 && f[length(f) - 1] == type, NA)
  vapply(fields[pick], function(f) f[length(f)], "")
}

test_that("every exported parser and cell function is a callable", {
  skip_if(Sys.which("nm") == "", "nm is not installed")
  exported <- grep("^(vex_|tolvar_|collate_)", symbols(tolvar_library(), "T"), value = TRUE)
  expect_setequal(callable_names(), exported)
})

test_that("the client needs no tolvar symbol from the linker", {
  skip_if(Sys.which("nm") == "", "nm is not installed")
  client <- getLoadedDLLs()[["tolvarclient"]][["path"]]
  expect_length(grep("^(vex_|tolvar_|collate_)", symbols(client, "U"), value = TRUE), 0L)
})

test_that("rows parsed through the callables match tolvar's reader", {
  cases <- list(
    plain = "a,b,c\n1,2,3\n4,5,6\n",
    quoted = "\"x,1\",\"say \"\"hi\"\"\"\n\"\",z\n",
    crlf = "p;q\r\n1;2\r\nr;s\r\n",
    no_final_newline = "1,2\n3,4",
    utf8 = "\u00e9t\u00e9,\u65e5\u672c\n\u00fc,x\n"
  )
  delims <- c(plain = ",", quoted = ",", crlf = ";", no_final_newline = ",", utf8 = ",")
  for (name in names(cases)) {
    rows <- parse_rows(cases[[name]], delims[[name]])
    ncol <- length(rows[[1]])
    expected <- read_csv(text = cases[[name]], delim = delims[[name]], header = FALSE,
                         na = character(), col_types = rep("character", ncol))
    expect_identical(do.call(rbind, rows), unname(as.matrix(expected)), info = name)
  }
})

test_that("doubles converted through the callables are R's own, bit for bit", {
  set.seed(11)
  values <- c(runif(500, -1e6, 1e6), 10^runif(500, -320, 308), rnorm(500))
  texts <- c(sprintf("%.17g", values), sprintf("%.15g", values), as.character(values),
             "0.1", "-0", "1e-400", "2.2250738585072011e-308", "4.9406564584124654e-324",
             "1.7976931348623157e308", "1.8e308", "Inf", "-Inf", "NaN", ".5", "5.",
             "123456789012345678901234567890", "0.30000000000000004441")
  expect_identical(as_double(texts), as.numeric(texts))
  expect_identical(as_double(c("1,5", "x", "", "1e", NA)), rep(NA_real_, 5))
})

test_that("column types inferred through the callables match sniff_csv", {
  columns <- list(
    c("TRUE", "false", "NA"),
    c("1", "-2147483647", "NA"),
    c("1", "2147483648"),
    c("1.5", "2", "-Inf"),
    c("1", "x"),
    c("NA", "NA")
  )
  for (column in columns) {
    text <- paste0("v\n", paste(column, collapse = "\n"), "\n")
    expect_identical(infer_type(column), sniff_csv(text = text, na = "NA")$col_types,
                     info = paste(column, collapse = " "))
  }
})

test_that("the parser's version text comes through", {
  version <- parser_version()
  expect_true(is.character(version) && length(version) == 1L && nzchar(version))
})
