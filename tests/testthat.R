library(testthat)
library(tolvar)

test_check("tolvar")
