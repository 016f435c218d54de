// Test helpers for the suites that run inside the embedded R.
#ifndef TOLVAR_R_TEST_SUPPORT_H
#define TOLVAR_R_TEST_SUPPORT_H

#include <stdint.h>
#include <string.h>

#include <string>

#include <R.h>
#include <Rinternals.h>
#include <R_ext/Utils.h>

#include "numeric_init.h"

inline uint64_t bits_of(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

// R's own conversion of the text.
inline double r_strtod(const std::string &text) {
  char *end;
  return R_strtod(text.c_str(), &end);
}

// Puts back the conversion mode a test changed.
class KeepStrtodMode {
 public:
  KeepStrtodMode() : saved_(tolvar_strtod_mode) {}
  ~KeepStrtodMode() { tolvar_strtod_mode = saved_; }

 private:
  int32_t saved_;
};

// Runs `body` under an R error handler; returns the error message, or ""
// when the body returned normally.
template <class Body>
std::string r_error_message(Body body) {
  struct Call {
    Body *body;
    static SEXP run(void *data) {
      (*static_cast<Call *>(data)->body)();
      return R_NilValue;
    }
    static SEXP message(SEXP condition, void *) {
      return Rf_mkString(CHAR(STRING_ELT(VECTOR_ELT(condition, 0), 0)));
    }
  } call{&body};
  SEXP result = R_tryCatchError(Call::run, &call, Call::message, nullptr);
  return result == R_NilValue ? std::string() : std::string(CHAR(STRING_ELT(result, 0)));
}

#endif  // TOLVAR_R_TEST_SUPPORT_H
