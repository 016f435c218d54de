// Fuzzes cell classification, dates, 64-bit integers and decimal
// conversion. No input may crash or read past its length; the fast
// conversion modes must give the same bits as the exact modes they shortcut
// (0 as 4, 1 as 3); a date must be the date-time of its midnight, a
// 32-bit integer the same 64-bit one, and a number read from its bytes
// under other marks the same as its plain form. Runs inside an embedded R,
// because the converter's fallback and the self-test use R's own R_strtod.
#define CSTACK_DEFNS
#include <Rembedded.h>
#include <Rinterface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cells/number_marks.h"
#include "numeric/numeric_internal.h"
#include "tolvar.h"

namespace {

uint64_t bits_in_mode(int32_t mode, const char *text, size_t len) {
  tolvar_strtod_mode = mode;
  double value = tolvar_as_double(text, len);
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A short cell read from its bytes under the marks must read as its plain
// form does: the same answer to whether it is a double and an integer, and
// the same value.
void check_marked_number(const NumberMarks &marks, const char *text, size_t len) {
  if (len == 0 || len > kShortNumberRoom) return;
  const ShortMarkedNumber n = read_marked_short_number(marks, text, len);
  if (n.form < 0) return;
  char plain[kShortNumberRoom];
  const long plain_len = plain_number_text(marks, text, len, plain);
  const bool is_double = plain_len > 0 && tolvar_is_double(plain, (size_t)plain_len);
  if (n.form != is_double) std::abort();
  if (!n.has_value) return;
  int32_t integer;
  const bool is_integer = tolvar_is_integer(plain, (size_t)plain_len, &integer);
  if (n.is_int32() != is_integer) std::abort();
  if (is_integer && (n.negative ? -(int64_t)n.mantissa() : (int64_t)n.mantissa()) != integer)
    std::abort();
  double value;
  if (tolvar::convert_decimal_parts(tolvar_strtod_mode, n.negative, n.mantissa(), n.exp10,
                                    &value)) {
    const double expected = tolvar_as_double(plain, (size_t)plain_len);
    if (std::memcmp(&value, &expected, sizeof value) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static char arg0[] = "R", arg1[] = "--vanilla", arg2[] = "--silent", arg3[] = "--no-save";
  static char *argv[] = {arg0, arg1, arg2, arg3};
  if (std::getenv("R_HOME") == nullptr) setenv("R_HOME", "/usr/lib/R", 0);
  R_SignalHandlers = 0;
  Rf_initEmbeddedR(4, argv);
  R_CStackLimit = (uintptr_t)-1;
  tolvar_numeric_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exact-size copy with no terminator: nothing may read past the end.
  std::vector<char> cell(data, data + size);
  const char *text = cell.empty() ? nullptr : cell.data();

  const char *na_strings[] = {"", "NA", "n/a"};
  uint64_t na_lengths[] = {0, 2, 3};
  tolvar_na_set na{na_strings, na_lengths, 3};
  tolvar_is_na(&na, text, size);
  tolvar_find_nul(text, size);
  tolvar_check_bytes(text, size);
  if (tolvar_is_logical(text, size)) tolvar_as_logical(text, size);
  int32_t value;
  tolvar_is_integer(text, size, &value);

  tolvar_infer state;
  tolvar_infer_init(&state);
  tolvar_infer_update(&state, text, size);
  tolvar_accepts(tolvar_infer_result(&state), text, size);
  for (int type = TOLVAR_LOGICAL; type <= TOLVAR_CHARACTER; type++)
    tolvar_accepts(type, text, size);

  double days, seconds;
  const int is_datetime = tolvar_is_datetime(text, size, &seconds);
  if (tolvar_is_date(text, size, &days) && !(is_datetime && seconds == days * 86400)) std::abort();
  int64_t wide;
  if (tolvar_is_integer(text, size, &value) &&
      !(tolvar_is_integer64(text, size, &wide) && wide == value))
    std::abort();

  if (tolvar_is_double(text, size)) {
    int32_t chosen = tolvar_strtod_mode;
    if (bits_in_mode(TOLVAR_STRTOD_DOUBLE_FAST, text, size) !=
        bits_in_mode(TOLVAR_STRTOD_DOUBLE, text, size))
      std::abort();
    if (bits_in_mode(TOLVAR_STRTOD_LONG_FAST, text, size) !=
        bits_in_mode(TOLVAR_STRTOD_LONG, text, size))
      std::abort();
    tolvar_strtod_mode = chosen;
  }

  const NumberMarks mark_pairs[] = {{',', '.'}, {'.', ','}, {',', ' '}, {',', 0}};
  for (const NumberMarks &marks : mark_pairs) check_marked_number(marks, text, size);
  return 0;
}
