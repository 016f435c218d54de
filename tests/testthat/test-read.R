# What read_csv returns: header detection, names, types, NA values, blank
# rows and the data frame's shape.

test_that("the example file reads", {
  df <- read_csv(tolvar_example("example.csv"))
  expect_identical(df, data.frame(
    id = 1:3, name = c("Ada", "Lin, Mei", "Ola"), score = c(91.5, 78.25, NA),
    passed = c(TRUE, FALSE, TRUE)
  ))
  expect_true("example.csv" %in% tolvar_example())
  expect_error(tolvar_example("no-such-file.csv"))
})

test_that("header detection", {
  cases <- list(
    list(text = lines("a,b", "1,2"), names = c("a", "b"), nrow = 1L),
    list(text = lines("1,b", "2,c"), names = c("V1", "V2"), nrow = 2L),
    list(text = lines('"1","2"', "x,y"), names = c("1", "2"), nrow = 1L),
    list(text = lines("TRUE,x", "FALSE,y"), names = c("V1", "V2"), nrow = 2L),
    list(text = lines(",x", "1,2"), names = c("", "x"), nrow = 1L),
    list(text = lines("NA,x", "1,2"), names = c("NA", "x"), nrow = 1L),
    list(text = lines("a,-1.5e3", "1,2"), names = c("V1", "V2"), nrow = 2L),
    list(text = lines("a,Inf", "1,2"), names = c("V1", "V2"), nrow = 2L),
    list(text = lines("a,true", "1,2"), names = c("V1", "V2"), nrow = 2L),
    list(text = lines("a,True", "1,2"), names = c("a", "True"), nrow = 1L),
    list(text = lines('""', "a"), names = "", nrow = 1L)
  )
  # Names as the header has them: repairing them is name_repair's business.
  for (case in cases) {
    df <- read_csv(text = case$text, name_repair = "minimal")
    expect_identical(names(df), case$names, info = case$text)
    expect_identical(nrow(df), case$nrow, info = case$text)
  }
})

test_that("a given header choice overrides detection", {
  df <- read_csv(text = lines("1,2", "3,4"), header = TRUE)
  expect_identical(df, data.frame(`1` = 3L, `2` = 4L, check.names = FALSE))
  df <- read_csv(text = lines("a,b", "3,4"), header = FALSE)
  expect_identical(df, data.frame(V1 = c("a", "3"), V2 = c("b", "4")))
})

test_that("header names keep empty and duplicate names and their bytes", {
  df <- read_csv(text = lines("a,a,,\"x,y\",\u00e9", "1,2,3,4,5"), name_repair = "minimal")
  expect_identical(names(df), c("a", "a", "", "x,y", "\u00e9"))
  expect_identical(Encoding(names(df)[5]), "UTF-8")
})

test_that("types are inferred over all rows", {
  df <- read_csv(text = lines(
    "l,i,d,c,n,e",
    "TRUE,1,1,1,NA,",
    "false,-2,2.5,x,NA,",
    "FALSE,+007,Inf,TRUE,,"
  ))
  expect_identical(df$l, c(TRUE, FALSE, FALSE))
  expect_identical(df$i, c(1L, -2L, 7L))
  expect_identical(df$d, c(1, 2.5, Inf))
  expect_identical(df$c, c("1", "x", "TRUE"))
  expect_identical(df$n, rep(NA_character_, 3))
  expect_identical(df$e, rep(NA_character_, 3))
})

test_that("integer range edges decide between integer and double", {
  df <- read_csv(text = lines("a,b,c", "2147483647,2147483648,-2147483648", "-2147483647,1,1"))
  expect_identical(df$a, c(2147483647L, -2147483647L))
  expect_identical(df$b, c(2147483648, 1))
  expect_identical(df$c, c(-2147483648, 1))
})

test_that("NA strings give the NA of each column type", {
  df <- read_csv(text = lines("i,d,l,c", "1,1.5,TRUE,x", "-,-,-,-", "3,NaN,false,"),
                 na = c("-", ""))
  expect_identical(df$i, c(1L, NA, 3L))
  expect_identical(df$d, c(1.5, NA, NaN))
  expect_true(same_bits(df$d[2], NA_real_))
  expect_identical(df$l, c(TRUE, NA, FALSE))
  expect_identical(df$c, c("x", NA, NA))
})

test_that("NA matching is exact and ignores quoting", {
  df <- read_csv(text = lines("a", "NA", "\"NA\"", "na", "NA ", "x"))
  expect_identical(df$a, c(NA, NA, "na", "NA ", "x"))
  # the empty string is an NA string by default, quoted or not
  df <- read_csv(text = lines("a,b", "\"\",1", ",2"))
  expect_identical(df$a, c(NA_character_, NA))
  df <- read_csv(text = lines("a,b", "\"\",1", ",2"), na = "NA")
  expect_identical(df$a, c("", ""))
})

test_that("given column types", {
  text <- lines("a,b,c", "1,2,x", "3,4,y")
  df <- read_csv(text = text, col_types = c("double", "character", "character"))
  expect_identical(df, data.frame(a = c(1, 3), b = c("2", "4"), c = c("x", "y")))
  df <- read_csv(text = lines("a,b", "1,2"), col_types = "double")
  expect_identical(df, data.frame(a = 1, b = 2))
  # to the read routine, unknown names and NA mean character; read_csv refuses them
  df <- .Call(tolvar:::C_read_csv, NULL, lines("a,b", "1,2"), NA, ",", c("", "NA"), c("numerics", NA))
  expect_identical(df, data.frame(a = "1", b = "2"))
  expect_error(read_csv(text = lines("a,b", "1,2"), col_types = c("numerics", NA)),
               "Unknown column type \"numerics\" in col_types", fixed = TRUE)
  df <- read_csv(text = lines("a,b", "TRUE,true", "FALSE,false"), col_types = "logical")
  expect_identical(df, data.frame(a = c(TRUE, FALSE), b = c(TRUE, FALSE)))
  df <- read_csv(text = lines("x", "-0", "+12"), col_types = "integer")
  expect_identical(df$x, c(0L, 12L))
})

test_that("blank rows are skipped anywhere, a row of delimiters is not blank", {
  df <- read_csv(text = "\n\na,b\n\n1,2\n\n\n3,4\n\n")
  expect_identical(df, data.frame(a = c(1L, 3L), b = c(2L, 4L)))
  df <- read_csv(text = lines("a,b", ",", "1,2"))
  expect_identical(df, data.frame(a = c(NA, 1L), b = c(NA, 2L)))
  # a quoted empty cell is a value, not a blank row
  df <- read_csv(text = lines("a", "\"\"", "x"), na = NULL)
  expect_identical(df$a, c("", "x"))
})

test_that("line ends, a byte-order mark and a missing final line end", {
  expected <- data.frame(a = c(1L, 3L), b = c("x", "y"))
  for (text in c("a,b\n1,x\n3,y\n", "a,b\r\n1,x\r\n3,y\r\n", "a,b\r1,x\r3,y\r",
                 "a,b\n1,x\n3,y", "\ufeffa,b\n1,x\n3,y\n")) {
    expect_identical(read_csv(text = text), expected, info = encodeString(text))
  }
})

test_that("quoted cells keep delimiters, quotes and line breaks", {
  df <- read_csv(text = 'a,b\n"x,1","say ""hi"""\n"two\nlines","cr\r\nlf"\n')
  expect_identical(df$a, c("x,1", "two\nlines"))
  expect_identical(df$b, c("say \"hi\"", "cr\r\nlf"))
  expect_identical(read_csv(text = "a\n\"12\"\n")$a, 12L)
})

test_that("strings are UTF-8 and repeated values are reused, not shared wrongly", {
  df <- read_csv(text = lines("a,b", "\u00e9,x", "\u00e9,y", "\u00e9x,x", "\u00e9,x", "NA,x", "\u00e9,x"))
  expect_identical(df$a, c("\u00e9", "\u00e9", "\u00e9x", "\u00e9", NA, "\u00e9"))
  expect_identical(df$b, c("x", "y", "x", "x", "x", "x"))
  expect_true(all(Encoding(df$a[!is.na(df$a)]) == "UTF-8"))
})

# Each text column keeps its recent strings in a table of its own, and a
# column whose strings are nearly all new stops using it after 65,536 of
# them: the strings are those of the text either way, also when a column
# turns repetitive after that, and chunk by chunk.
test_that("text columns of new and repeated strings read the same whatever their tables do", {
  n <- 70000
  i <- seq_len(n)
  expected <- data.frame(
    id = sprintf("id%06d", i),
    pair = ifelse(i %% 97 == 0, NA, paste(c("alpha", "beta", "gamma")[i %% 3 + 1], i %% 700)),
    late = ifelse(i <= 66000, sprintf("n%d", i), c("x", "y")[i %% 2 + 1]),
    stringsAsFactors = FALSE)
  text <- paste(c("id,pair,late", paste(expected$id, ifelse(is.na(expected$pair), "NA", expected$pair),
                                         expected$late, sep = ",")), collapse = "\n")
  for (threads in 1:2)
    expect_identical(read_csv(text = text, threads = threads), expected, info = paste(threads, "threads"))
  chunks <- list()
  read_csv_chunked(text = text, chunk_size = 30000,
                   callback = function(chunk, pos) chunks[[length(chunks) + 1]] <<- chunk)
  expect_identical(do.call(rbind, chunks), expected)
})

test_that("the data frame has compact automatic row names", {
  df <- read_csv(text = lines("a", "1", "2", "3"))
  expect_identical(.row_names_info(df, type = 0L), c(NA_integer_, -3L))
  expect_identical(rownames(df), c("1", "2", "3"))
  expect_identical(class(df), "data.frame")
})

test_that("a header without data gives zero-length character columns", {
  df <- read_csv(text = "a,b\n")
  expect_identical(names(df), c("a", "b"))
  expect_identical(df$a, character())
  expect_identical(df$b, character())
  expect_identical(.row_names_info(df, type = 0L), integer())
  expect_identical(nrow(df), 0L)
})

test_that("empty input and input of blank lines give an empty data frame", {
  for (text in c("", "\n", "\n\n\r\n", "\ufeff")) {
    df <- read_csv(text = text, col_types = c("integer", "double", "character"))
    expect_identical(df, data.frame(), info = encodeString(text))
    expect_identical(attr(df, "names"), character())
    expect_identical(.row_names_info(df, type = 0L), integer())
  }
})

test_that("rows of 65536 fields are accepted", {
  n <- 65536L
  text <- paste0(paste(rep("1", n), collapse = ","), "\n")
  df <- read_csv(text = text)
  expect_identical(dim(df), c(1L, n))
  expect_identical(names(df)[n], "V65536")
})

test_that("a record of 8388607 bytes is accepted", {
  big <- strrep("a", 8388607)
  df <- read_csv(text = paste0(big, "\n"), header = FALSE)
  expect_identical(nchar(df$V1), 8388607L)
})

test_that("long inputs pass the interrupt checks and fill consecutive rows", {
  n <- 40000
  text <- paste0("i,d,s\n", paste0(seq_len(n), ",", seq_len(n) / 4, ",s", seq_len(n) %% 7, "\n", collapse = ""))
  df <- read_csv(text = text)
  expect_identical(df$i, seq_len(n))
  expect_identical(df$d, seq_len(n) / 4)
  expect_identical(df$s, paste0("s", seq_len(n) %% 7))
})

test_that("text and NA strings in other encodings are read as UTF-8", {
  latin1 <- iconv("\u00e9,b\n\u00e0,1\n", "UTF-8", "latin1")
  expect_identical(Encoding(latin1), "latin1")
  df <- read_csv(text = latin1, na = iconv("\u00e0", "UTF-8", "latin1"))
  expect_identical(names(df), c("\u00e9", "b"))
  expect_identical(df[[1]], NA_character_)
  expect_identical(df$b, 1L)
})
