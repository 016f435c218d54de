// The start-up self-test: which mode it chooses against R's converter and
// against references computing like each mode, and under reduced x87
// precision.
#include <gtest/gtest.h>

#include <fpu_control.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "decimal.h"
#include "numeric_init.h"
#include "numeric/numeric_internal.h"
#include "tolvar_decimal_texts.h"
#include "tolvar_r_test_support.h"

namespace {

template <int32_t kMode>
double computes_like_mode(const char *text, char **end) {
  *end = const_cast<char *>(text) + strlen(text);
  return tolvar::convert_in_mode(kMode, text, strlen(text));
}

// The C library's strtod rounds correctly, as no computing mode does on
// every probe.
double correctly_rounded(const char *text, char **end) { return strtod(text, end); }

// Each test starts from a completed start-up (power tables filled) and
// leaves the mode as it found it.
class SelfTest : public ::testing::Test {
 protected:
  void SetUp() override { tolvar_numeric_init(); }
  KeepStrtodMode keep_mode_;
};

TEST_F(SelfTest, ChoosesAModeAgreeingWithROnEveryProbe) {
  tolvar_strtod_mode = TOLVAR_STRTOD_UNSET;
  tolvar_numeric_init();
  const int32_t chosen = tolvar_strtod_mode;
  EXPECT_TRUE(chosen == TOLVAR_STRTOD_DOUBLE_FAST || chosen == TOLVAR_STRTOD_LONG_FAST ||
              chosen == TOLVAR_STRTOD_R || chosen == TOLVAR_STRTOD_LONG)
      << chosen;
  for (const char *probe : tolvar::probe_strings) {
    EXPECT_EQ(bits_of(tolvar_as_double(probe, strlen(probe))), bits_of(r_strtod(probe))) << probe;
  }
}

TEST_F(SelfTest, ChoiceFollowsTheReferencesArithmetic) {
  const struct {
    double (*reference)(const char *, char **);
    bool full_extended_precision;
    int32_t expected;
    const char *what;
  } cases[] = {
      // Mode 1 gives mode 3's bits and is tried first.
      {computes_like_mode<TOLVAR_STRTOD_LONG>, true, TOLVAR_STRTOD_LONG_FAST,
       "extended, digit by digit"},
      {computes_like_mode<TOLVAR_STRTOD_LONG_FAST>, true, TOLVAR_STRTOD_LONG_FAST,
       "extended, fast"},
      // Without full precision mode 1 is never tried.
      {computes_like_mode<TOLVAR_STRTOD_LONG>, false, TOLVAR_STRTOD_LONG,
       "extended, reduced precision"},
      // Extended modes differ from double arithmetic on "1e-307".
      {computes_like_mode<TOLVAR_STRTOD_DOUBLE>, true, TOLVAR_STRTOD_DOUBLE_FAST,
       "double, digit by digit"},
      {computes_like_mode<TOLVAR_STRTOD_DOUBLE>, false, TOLVAR_STRTOD_DOUBLE_FAST,
       "double, reduced precision"},
      // Correct rounding: "0.799012" rules out 1 and 3, "1e-307" rules out 0.
      {correctly_rounded, true, TOLVAR_STRTOD_R, "correctly rounded"},
      {correctly_rounded, false, TOLVAR_STRTOD_R, "correctly rounded, reduced precision"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(tolvar::choose_strtod_mode(c.reference, c.full_extended_precision), c.expected)
        << c.what;
    EXPECT_EQ(tolvar_strtod_mode, c.expected) << c.what << ": the choice stays in force";
  }
}

TEST_F(SelfTest, EveryProbeIsConvertedEvenAfterAMismatch) {
  static int calls;
  calls = 0;
  auto counting = [](const char *text, char **end) {
    ++calls;
    return correctly_rounded(text, end);
  };
  tolvar::choose_strtod_mode(counting, true);
  EXPECT_EQ(calls, static_cast<int>(std::size(tolvar::kCandidateModes) * tolvar::kProbeCount));
}

// Runs the body with the x87 unit rounding to a 53-bit significand.
class ReducedX87Precision {
 public:
  ReducedX87Precision() {
    _FPU_GETCW(saved_);
    fpu_control_t reduced = (saved_ & ~_FPU_EXTENDED) | _FPU_DOUBLE;
    _FPU_SETCW(reduced);
  }
  ~ReducedX87Precision() { _FPU_SETCW(saved_); }

 private:
  fpu_control_t saved_;
};

TEST_F(SelfTest, MeasuresTheExtendedPrecisionInForce) {
  EXPECT_TRUE(tolvar::has_full_extended_precision());
  ReducedX87Precision reduced;
  EXPECT_FALSE(tolvar::has_full_extended_precision());
}

// What the package promises on x86-64 with the x87 unit at its default
// precision: the fast extended mode. A broken mode 1 would otherwise pass
// unnoticed, the self-test falling back to a slower mode that agrees.
#if defined(__x86_64__)
TEST_F(SelfTest, ChoosesTheFastExtendedModeOnX86_64) {
  tolvar_strtod_mode = TOLVAR_STRTOD_UNSET;
  tolvar_numeric_init();
  EXPECT_EQ(tolvar_strtod_mode, TOLVAR_STRTOD_LONG_FAST);
}
#endif

// With 53-bit x87 precision R's own converter computes differently too;
// the self-test must skip mode 1 and still choose a mode that agrees with R.
TEST_F(SelfTest, ReducedPrecisionNeverChoosesTheFastExtendedMode) {
  std::vector<std::string> texts = decimal_texts::generate(20000, 53);
  ReducedX87Precision reduced;
  tolvar_numeric_init();
  const int32_t chosen = tolvar_strtod_mode;
  EXPECT_NE(chosen, TOLVAR_STRTOD_LONG_FAST);
  int failures = 0;
  for (const std::string &text : texts) {
    const uint64_t expected = bits_of(r_strtod(text));
    const uint64_t actual = bits_of(tolvar_as_double(text.data(), text.size()));
    EXPECT_EQ(actual, expected) << "'" << text << "' in mode " << chosen;
    if (actual != expected && ++failures >= 20) FAIL() << "stopping after 20 mismatches";
  }
}

}  // namespace
