# Properties over random inputs: round trips, agreement with
# utils::read.csv, and file input agreeing with text input.

test_that("random data frames come back identical from their CSV text", {
  set.seed(20261216)
  for (round in 1:40) {
    frame <- random_frame(sample(1:30, 1), sample(1:6, 1))
    df <- frame$df
    cells <- lapply(df, format_cells)
    # doubles are written in many forms and must come back bit for bit as
    # R's converter reads the same text
    for (j in which(frame$types == "double")) {
      written <- double_texts(df[[j]])
      written[is_na_value(df[[j]])] <- NA
      cells[[j]] <- written
      df[[j]] <- as.numeric(written)
    }
    text <- write_cells(cells, names(df), eol = sample(c("\n", "\r\n"), 1))
    got <- read_csv(text = text, header = TRUE, na = "<NA>", col_types = frame$types)
    expect_identical(got, df, info = text)
    for (j in which(frame$types == "double")) {
      expect_true(same_bits(got[[j]], df[[j]]), info = paste(cells[[j]], collapse = " "))
    }
    # inferred, logical and integer columns keep their type; all-NA ones are text
    inferred <- read_csv(text = text, header = TRUE, na = "<NA>")
    for (j in seq_along(df)) {
      if (all(is_na_value(df[[j]]))) {
        expect_identical(inferred[[j]], rep(NA_character_, nrow(df)))
      } else if (frame$types[j] %in% c("logical", "integer")) {
        expect_identical(inferred[[j]], df[[j]])
      }
    }
  }
})

test_that("doubles in many written forms equal as.numeric of the text", {
  set.seed(42)
  x <- random_double(2000)
  x <- x[!is.na(x) | is.nan(x)]
  t <- double_texts(x)
  got <- read_csv(text = paste0("x\n", paste(t, collapse = "\n"), "\n"), col_types = "double")$x
  expect_true(same_bits(got, as.numeric(t)))
  # digit strings longer than any double needs
  long <- paste0(sample(1:9, 300, replace = TRUE), collapse = "")
  t <- c(paste0("0.", long), paste0(long, "e-300"), paste0(substr(long, 1, 40), ".", long))
  got <- read_csv(text = paste0("x\n", paste(t, collapse = "\n"), "\n"))$x
  expect_true(same_bits(got, as.numeric(t)))
})

test_that("numbers of every length and shape the fast readings take are as.numeric's bits", {
  set.seed(20270103)
  n <- 3000
  digits <- function(count) {
    vapply(count, function(k) paste(sample(0:9, k, replace = TRUE), collapse = ""), "")
  }
  with_point <- function(d, after) {
    ifelse(after == 0, d, paste0(substr(d, 1, nchar(d) - after), ".",
                                 substr(d, nchar(d) - after + 1, nchar(d))))
  }
  sign <- sample(c("", "-", "+"), n, replace = TRUE)
  # One to five decimals on mantissas up to 2^53 (divided in double), with
  # six the texts where rounding to long double first changes the result,
  # plain texts of up to 21 bytes, and exponent forms of every width.
  big <- sprintf("%.0f", floor(runif(n, 0, 2^53)))
  short_fraction <- with_point(big, sample(1:5, n, replace = TRUE))
  short_fraction[1:4] <- c("0.799012", "2.235263", "0.685363", "1.358931")
  count <- sample(1:19, n, replace = TRUE)
  plain <- with_point(digits(count), pmin(count, sample(0:19, n, replace = TRUE)))
  exponent <- paste0(with_point(digits(count), pmin(count - 1L, sample(0:18, n, replace = TRUE))),
                     sample(c("e", "E"), n, replace = TRUE), sample(c("", "-", "+"), n, replace = TRUE),
                     sprintf("%0*d", sample(1:4, n, replace = TRUE), sample(0:330, n, replace = TRUE)))
  columns <- list(a = paste0(sign, short_fraction), b = paste0(sign, plain),
                  c = paste0(sign, exponent))
  text <- paste0("a,b,c\n", paste(columns$a, columns$b, columns$c, sep = ",", collapse = "\n"))
  expected <- lapply(columns, as.numeric)
  # Whole numbers of 16 to 19 digits are among them, and the warning about
  # those beyond 2^53 is not what is tested here.
  read_csv <- function(...) suppressWarnings(tolvar::read_csv(...))
  for (threads in 1:2) {
    got <- read_csv(text = text, threads = threads)
    for (j in names(columns))
      expect_true(same_bits(got[[j]], expected[[j]]), info = paste(j, threads, "threads"))
  }
  # The same cells in a read that takes both passes (a text column).
  got <- read_csv(text = paste0("a,b,c,t\n", paste(columns$a, columns$b, columns$c, "x", sep = ",",
                                                   collapse = "\n")))
  for (j in names(columns)) expect_true(same_bits(got[[j]], expected[[j]]), info = j)
})

test_that("clean inputs read as utils::read.csv reads them", {
  set.seed(7)
  for (round in 1:20) {
    n <- sample(3:40, 1)
    df <- data.frame(
      id = sample(-100000:100000, n),
      value = round(runif(n, -1e6, 1e6), sample(1:6, 1)) + 0.5,
      flag = sample(c(TRUE, FALSE), n, replace = TRUE),
      label = paste0("x", sample(letters, n, replace = TRUE), sample(1:9, n, replace = TRUE)),
      stringsAsFactors = FALSE
    )
    df$id[sample(n, 1)] <- NA
    df$value[sample(n, 1)] <- NA
    path <- tempfile(fileext = ".csv")
    utils::write.csv(df, path, row.names = FALSE)
    expected <- utils::read.csv(path, stringsAsFactors = FALSE)
    got <- read_csv(path, na = "NA")
    expect_identical(got, expected)
  }
})

test_that("file and text input give the same result for the same bytes", {
  set.seed(99)
  for (round in 1:20) {
    frame <- random_frame(sample(0:25, 1), sample(1:5, 1))
    text <- write_csv_text(frame$df, na = "", eol = sample(c("\n", "\r\n", "\r"), 1))
    if (runif(1) < 0.3) text <- paste0("\ufeff", text)
    path <- csv_file(text)
    expect_identical(read_csv(path), read_csv(text = text), info = text)
    expect_identical(sniff_csv(path), sniff_csv(text = text), info = text)
    na <- sample(list(NULL, "", c("", "NA"), "Z"), 1)[[1]]
    expect_identical(read_csv(path, na = na, header = FALSE),
                     read_csv(text = text, na = na, header = FALSE))
  }
})
