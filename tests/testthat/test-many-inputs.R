# Several inputs read as one table: the types settled over every row of
# every input, the header checked per input, errors naming the input.

# Writes each text to a file of its own in a fresh folder; returns the paths.
write_inputs <- function(texts, names = paste0("part", seq_along(texts), ".csv")) {
  dir <- tempfile("inputs-")
  dir.create(dir)
  paths <- file.path(dir, names)
  for (k in seq_along(texts)) writeBin(charToRaw(enc2utf8(texts[[k]])), paths[[k]])
  paths
}

# The columns of several data frames joined, with the first one's classes.
join_columns <- function(frames) {
  joined <- lapply(seq_along(frames[[1]]), function(j) {
    values <- do.call(c, lapply(frames, function(f) unclass(f[[j]])))
    attributes(values) <- attributes(frames[[1]][[j]])
    values
  })
  structure(joined, names = names(frames[[1]]), row.names = .set_row_names(length(joined[[1]])),
            class = "data.frame")
}

test_that("several inputs read as the parts bound together, with the table's types", {
  set.seed(2102)
  for (round in 1:25) {
    frame <- random_frame(sample(1:40, 1), sample(1:5, 1))
    df <- frame$df
    # cut points anywhere, so that some parts have no rows (a header alone)
    cuts <- sort(sample(0:nrow(df), sample(1:4, 1), replace = TRUE))
    bounds <- c(0, cuts, nrow(df))
    parts <- lapply(seq_len(length(bounds) - 1), function(k) {
      df[seq_len(bounds[k + 1] - bounds[k]) + bounds[k], , drop = FALSE]
    })
    paths <- write_inputs(lapply(parts, write_csv_text))
    whole <- read_csv(text = write_csv_text(df), header = TRUE, na = "<NA>")
    got <- read_csv(paths, header = TRUE, na = "<NA>")
    expect_identical(got, whole)
    sniffed <- sniff_csv(paths, na = "<NA>")
    expect_identical(sniffed$nrow, nrow(df))
    expect_identical(sniffed$col_types, unname(vapply(whole, typeof, "")))
    each <- lapply(paths, read_csv, header = TRUE, na = "<NA>", col_types = sniffed$col_types)
    expect_identical(join_columns(each), got)
  }
})

test_that("types are inferred over every input, not per input", {
  paths <- write_inputs(c("id,amount,note\n1,2,x\n2,3,y\n", "id,amount,note\n3,,\n",
                          "id,amount,note\n4,2.5,\n", "id,amount,note\n"))
  got <- read_csv(paths)
  expect_identical(got, data.frame(id = 1:4, amount = c(2, 3, NA, 2.5),
                                   note = c("x", "y", NA, NA)))
  # read one by one, the all-NA and all-integer parts would disagree
  expect_identical(typeof(read_csv(paths[[2]])$amount), "character")
  expect_identical(typeof(read_csv(paths[[1]])$amount), "integer")
  # a column of all NA in every input stays character
  expect_identical(read_csv(paths[2:4], col_select = "note")$note, rep(NA_character_, 2))
})

test_that("a list may mix paths, URLs-free connections and compressed files; id holds the input", {
  dir <- tempfile("inputs-")
  dir.create(dir)
  old <- setwd(dir)
  on.exit(setwd(old))
  writeLines(c("x,y", "1,a", "2,b"), "a.csv")
  writeLines(c("x,y", "3,c"), "b.csv")
  gz <- gzfile("c.csv.gz", "w")
  writeLines(c("x,y", "4,d"), gz)
  close(gz)
  con <- rawConnection(charToRaw("x,y\n5,e\n"))
  on.exit(close(con), add = TRUE)
  got <- read_csv(list("a.csv", con, "c.csv.gz", "b.csv"), id = "source")
  expect_identical(names(got), c("source", "x", "y"))
  expect_identical(got$source[c(1, 2, 4, 5)], c("a.csv", "a.csv", "c.csv.gz", "b.csv"))
  expect_match(got$source[[3]], "^connection ")
  expect_identical(got$x, c(1L, 2L, 5L, 4L, 3L))
  expect_identical(got$y, c("a", "b", "e", "d", "c"))
  # one input, a character vector and a text
  expect_identical(read_csv("b.csv", id = "f")$f, "b.csv")
  expect_identical(read_csv(c("b.csv", "b.csv"), id = "f")$f, c("b.csv", "b.csv"))
  expect_identical(read_csv(text = "x\n1\n", id = "f")$f, NA_character_)
  expect_error(read_csv("b.csv", id = NA), "'id' must be NULL", fixed = TRUE)
  expect_error(read_csv("b.csv", id = c("a", "b")), "'id' must be NULL", fixed = TRUE)
})

test_that("the headers of every input must name the same columns in the same order", {
  paths <- write_inputs(c("id,amount\n1,2\n", "id,amount,note\n3,4,x\n"), c("a.csv", "b.csv"))
  expect_error(read_csv(paths),
               sprintf('"%s" has columns id, amount, note; "%s" has id, amount', paths[[2]],
                       paths[[1]]), fixed = TRUE)
  swapped <- write_inputs(c("id,amount\n1,2\n", "amount,id\n3,4\n"), c("a.csv", "b.csv"))
  expect_error(read_csv(swapped),
               sprintf('"%s" has columns amount, id; "%s" has id, amount', swapped[[2]],
                       swapped[[1]]), fixed = TRUE)
  # without a header, the counts
  expect_error(read_csv(paths, header = FALSE),
               sprintf('"%s" has 3 columns; "%s" has 2', paths[[2]], paths[[1]]), fixed = TRUE)
  # col_names replace the names, but the headers must still agree
  same <- write_inputs(c("id,amount\n1,2\n", "id,amount\n3,4\n"))
  expect_identical(read_csv(same, col_names = c("a", "b")), data.frame(a = c(1L, 3L), b = c(2L, 4L)))
  expect_error(read_csv(paths, col_names = c("a", "b")), "has columns id, amount, note", fixed = TRUE)
})

test_that("errors name the input and count its rows from its own first line", {
  paths <- write_inputs(c("x,y\n1,2\n3,4\n", "x,y\n\n5,6\n7\n"))
  expect_error(read_csv(paths), sprintf('"%s": CSV row 4 has 1 field; expected 2', paths[[2]]),
               fixed = TRUE)
  typed <- write_inputs(c("x\n1\n", "x\n2\nab\n"))
  expect_error(read_csv(typed, col_types = "integer"),
               sprintf('"%s": Cannot parse row 3, column 1 ("x") as integer: "ab"', typed[[2]]),
               fixed = TRUE)
  # a message that names the file already is left as it is
  missing <- c(typed[[1]], file.path(dirname(typed[[1]]), "none.csv"))
  expect_error(read_csv(missing), sprintf("'file' does not exist: %s", missing[[2]]), fixed = TRUE)
  # one input alone: the messages as ever
  expect_error(read_csv(typed[[2]], col_types = "integer"),
               '^Cannot parse row 3, column 1 \\("x"\\) as integer: "ab"$')
})

test_that("an empty input is an error naming it; a header alone adds no rows", {
  paths <- write_inputs(c("x\n1\n", "", "x\n", "\n\n"))
  expect_error(read_csv(paths[1:2]), sprintf('"%s" is empty', paths[[2]]), fixed = TRUE)
  expect_error(read_csv(paths[c(2, 1)]), sprintf('"%s" is empty', paths[[2]]), fixed = TRUE)
  expect_error(read_csv(paths[c(1, 4)]), sprintf('"%s" is empty', paths[[4]]), fixed = TRUE)
  expect_identical(read_csv(paths[c(1, 3)]), data.frame(x = 1L))
  expect_identical(read_csv(paths[c(3, 3)]), data.frame(x = character()))
  # alone, an empty input is an empty table, as ever
  expect_identical(dim(read_csv(paths[[2]])), c(0L, 0L))
})

test_that("skip, comment and the delimiter apply to each input; n_max to the whole table", {
  paths <- write_inputs(c("# exported\nid;v\n1;a\n2;b\n", "# exported\nid;v\n# none\n3;c\n",
                          "# exported\nid;v\n4;d\nbroken\n"))
  got <- read_csv(paths[1:2], skip = 1, delim = ";", comment = "#")
  expect_identical(got, data.frame(id = 1:3, v = c("a", "b", "c")))
  expect_error(read_csv(paths, skip = 1, delim = ";", comment = "#"), "CSV row 4 has 1 field")
  expect_identical(read_csv(paths, skip = 1, delim = NULL, comment = "#", n_max = 3)$v,
                   c("a", "b", "c"))
  # the input after the limit is not read, so its broken row goes unseen
  expect_identical(nrow(read_csv(paths, delim = ";", comment = "#", n_max = 4,
                                 col_types = "ic")), 4L)
  expect_identical(nrow(read_csv(paths, delim = ";", comment = "#", n_max = 0)), 0L)
})

test_that("bad lists of inputs are errors naming the argument", {
  path <- write_inputs("x\n1\n")
  cases <- list(character(), list(), NA_character_, c(path, NA), list(path, 1), list(path, NULL),
                1, TRUE)
  for (file in cases) {
    expect_error(read_csv(file), "'file' must be a single non-missing file path", fixed = TRUE)
    expect_error(sniff_csv(file), "'file' must be a single non-missing file path", fixed = TRUE)
  }
  expect_error(read_csv(c(path, path), text = "x\n"), "Supply exactly one of 'file' and 'text'",
               fixed = TRUE)
  # an input that cannot be read as a table is refused whole
  skip_without_tool("zip")
  dir <- tempfile()
  dir.create(dir)
  writeLines("x", file.path(dir, "a.csv"))
  writeLines("x", file.path(dir, "b.csv"))
  run_shell(sprintf("cd %s && zip -q two.zip a.csv b.csv", shQuote(dir)))
  expect_error(read_csv(c(path, file.path(dir, "two.zip"))), "two.zip", fixed = TRUE)
})

test_that("several reads leave no descriptor or temporary file behind, failing or not", {
  paths <- write_inputs(c("x\n1\n", "x\n2\n", "x\n3\nz\n"))
  gz <- tempfile(fileext = ".gz")
  out <- gzfile(gz, "w")
  writeLines(c("x", "4"), out)
  close(out)
  expect_nothing_left(read_csv(list(paths[[1]], gz, file(paths[[2]]))))
  expect_nothing_left(expect_error(read_csv(list(gz, paths[[3]]), col_types = "i")))
  unlink(gz)
})
