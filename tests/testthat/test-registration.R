# The routines are registered with their arities and reachable only
# through their registered symbols.

test_that("the .Call routines are registered with their arities", {
  routines <- getDLLRegisteredRoutines("tolvar")$.Call
  arity <- vapply(routines, function(r) r$numParameters, 0L)
  expect_identical(arity[sort(names(arity))],
                   c(C_available_processors = 0L, C_read_csv = 6L, C_read_csv_chunked = 5L,
                     C_read_csv_options = 3L, C_sniff_csv = 4L, C_strtod_mode = 1L,
                     C_write_csv = 6L))
  expect_length(getDLLRegisteredRoutines("tolvar")$.C, 0L)
})

test_that("routines cannot be looked up by name", {
  expect_error(.Call("C_strtod_mode", NULL, PACKAGE = "tolvar"))
  expect_identical(.Call(tolvar:::C_strtod_mode, NULL), strtod_mode())
})
