library(testthat)
library(tolvarclient)

test_check("tolvarclient")
