// C_strtod_mode: querying and setting the conversion mode from R.
#include <gtest/gtest.h>

#include <string>

#include "numeric_init.h"
#include "r/strtod_mode.h"
#include "tolvar_r_test_support.h"

namespace {

// R's NULL as the argument asks for the mode without setting one.
int32_t query_mode() { return INTEGER(C_strtod_mode(R_NilValue))[0]; }

TEST(StrtodMode, QueryChoosesTheModeFirst) {
  KeepStrtodMode keep;
  // With the mode unset, the query itself has to make the choice.
  tolvar_strtod_mode = TOLVAR_STRTOD_UNSET;
  SEXP result = C_strtod_mode(R_NilValue);
  ASSERT_EQ(TYPEOF(result), INTSXP);
  ASSERT_EQ(XLENGTH(result), 1);
  const int32_t mode = INTEGER(result)[0];
  // TOLVAR_STRTOD_DOUBLE lies outside this range: it can be set by hand, but must not be what the
  // query chooses.
  EXPECT_TRUE(mode >= TOLVAR_STRTOD_DOUBLE_FAST && mode <= TOLVAR_STRTOD_LONG) << mode;
  EXPECT_EQ(tolvar_strtod_mode, mode);
  EXPECT_EQ(query_mode(), mode) << "a query changes nothing";
}

TEST(StrtodMode, SetReturnsThePreviousMode) {
  KeepStrtodMode keep;
  const int32_t before = query_mode();
  for (int32_t mode = TOLVAR_STRTOD_DOUBLE_FAST; mode <= TOLVAR_STRTOD_DOUBLE; ++mode) {
    const int32_t previous = tolvar_strtod_mode;
    // The argument is protected because the call returns an R vector, and allocating one may run
    // the garbage collector.
    SEXP argument = Rf_protect(Rf_ScalarInteger(mode));
    EXPECT_EQ(INTEGER(C_strtod_mode(argument))[0], previous);
    Rf_unprotect(1);
    EXPECT_EQ(query_mode(), mode);
  }
  // The loop ended on TOLVAR_STRTOD_DOUBLE, so that is the previous mode reported here.
  SEXP argument = Rf_protect(Rf_ScalarInteger(before));
  EXPECT_EQ(INTEGER(C_strtod_mode(argument))[0], TOLVAR_STRTOD_DOUBLE);
  Rf_unprotect(1);
}

TEST(StrtodMode, RefusesAnythingButAnIntegerFrom0To4) {
  KeepStrtodMode keep;
  const int32_t before = query_mode();
  const struct {
    const char *what;
    // A function in place of a ready object: each argument is made just before it is protected, so
    // none lies unprotected while others are allocated.
    SEXP (*make)();
  } cases[] = {
      {"integer 5", [] { return Rf_ScalarInteger(5); }},
      {"integer -1", [] { return Rf_ScalarInteger(-1); }},
      {"integer NA", [] { return Rf_ScalarInteger(R_NaInt); }},
      {"double 2", [] { return Rf_ScalarReal(2); }},
      {"character", [] { return Rf_mkString("1"); }},
      {"logical", [] { return Rf_ScalarLogical(1); }},
      {"integer(0)", [] { return Rf_allocVector(INTSXP, 0); }},
      {"integer of length 2",
       [] {
         SEXP pair = Rf_allocVector(INTSXP, 2);
         INTEGER(pair)[0] = 1;
         INTEGER(pair)[1] = 2;
         return pair;
       }},
  };
  for (const auto &c : cases) {
    // Static, so that the lambda can use it without a capture.
    static SEXP argument;
    argument = Rf_protect(c.make());
    // The R error is caught inside the helper, so control comes back here and the unprotect below
    // keeps the stack balanced.
    std::string message = r_error_message([] { C_strtod_mode(argument); });
    Rf_unprotect(1);
    EXPECT_EQ(message, "'mode' must be a single integer from 0 to 4") << c.what;
    EXPECT_EQ(tolvar_strtod_mode, before) << c.what << " left the mode changed";
  }
}

}  // namespace
