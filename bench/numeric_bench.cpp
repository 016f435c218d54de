// Nanoseconds per cell for decimal conversion in every mode beside R's own
// converter R_strtod, and for the first pass's classification of a numeric
// cell (tolvar_infer_update). Runs inside an embedded R, so that R_strtod
// and the self-test are R's own.
//
// Usage: numeric_bench   (needs R_HOME; `make bench-numeric` sets it)
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <R.h>
#include <R_ext/Utils.h>
#include <Rembedded.h>
#define CSTACK_DEFNS
#include <Rinterface.h>

#include "tolvar.h"

namespace {

// Cells packed back to back, as they sit in a parser's buffer: no
// terminators between them (R_strtod gets its own terminated copies).
struct CellSet {
  const char *name;
  std::string bytes;
  std::vector<size_t> offsets, lengths;
  std::vector<std::string> terminated;

  void add(const std::string &text) {
    offsets.push_back(bytes.size());
    lengths.push_back(text.size());
    bytes += text;
    terminated.push_back(text);
  }
  size_t size() const { return lengths.size(); }
  const char *cell(size_t k) const { return bytes.data() + offsets[k]; }
};

const size_t kCells = 4096;

CellSet short_decimals(std::mt19937_64 &rng) {
  CellSet set{"short decimals (123.45, -0.000123)", {}, {}, {}, {}};
  char text[64];
  for (size_t k = 0; k < kCells; ++k) {
    if (k % 2 == 0) {
      snprintf(text, sizeof text, "%s%d.%02d", rng() % 4 ? "" : "-", int(rng() % 1000),
               int(rng() % 100));
    } else {
      snprintf(text, sizeof text, "%s0.000%d", rng() % 2 ? "-" : "", int(100 + rng() % 900));
    }
    set.add(text);
  }
  return set;
}

CellSet seventeen_digit_doubles(std::mt19937_64 &rng) {
  CellSet set{"17-digit doubles", {}, {}, {}, {}};
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  char text[64];
  for (size_t k = 0; k < kCells; ++k) {
    snprintf(text, sizeof text, "%.17g", value(rng));
    set.add(text);
  }
  return set;
}

// Doubles printed with 15 to 17 significant digits in exponent form, as
// many exporters write them: 3.82423255825415e-01.
CellSet long_doubles(std::mt19937_64 &rng) {
  CellSet set{"long doubles (3.82423255825415e-01)", {}, {}, {}, {}};
  std::uniform_real_distribution<double> value(-1, 1);
  char text[64];
  for (size_t k = 0; k < kCells; ++k) {
    int exponent = int(rng() % 21) - 10;
    snprintf(text, sizeof text, "%.*e", 14 + int(rng() % 3), value(rng) * pow(10.0, exponent));
    set.add(text);
  }
  return set;
}

CellSet integers(std::mt19937_64 &rng) {
  CellSet set{"integers", {}, {}, {}, {}};
  for (size_t k = 0; k < kCells; ++k) set.add(std::to_string(int64_t(rng() % 2000000) - 1000000));
  return set;
}

// Nanoseconds per cell of each pass over the whole set. The passes take
// turns for 200 ms per pass and each keeps its fastest run: the machine is
// shared, the fastest run is the one least disturbed by other work, and
// taking turns exposes every pass to the same disturbances, which keeps the
// ratios between them honest.
std::vector<double> ns_per_cell(const CellSet &set,
                                const std::vector<std::function<void()>> &passes) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> best(passes.size(), 1e300);
  const auto deadline = Clock::now() + std::chrono::milliseconds(200) * passes.size();
  while (Clock::now() < deadline) {
    for (size_t p = 0; p < passes.size(); ++p) {
      const auto start = Clock::now();
      passes[p]();
      const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                        double(set.size());
      if (ns < best[p]) best[p] = ns;
    }
  }
  return best;
}

volatile double double_sink;
volatile int int_sink;

std::function<void()> convert_in_mode(const CellSet &set, int32_t mode) {
  return [&set, mode] {
    tolvar_strtod_mode = mode;
    double sum = 0;
    for (size_t k = 0; k < set.size(); ++k) sum += tolvar_as_double(set.cell(k), set.lengths[k]);
    double_sink = sum;
  };
}

std::function<void()> convert_with_r_strtod(const CellSet &set) {
  return [&set] {
    double sum = 0;
    char *end;
    for (const std::string &text : set.terminated) sum += R_strtod(text.c_str(), &end);
    double_sink = sum;
  };
}

std::function<void()> infer(const CellSet &set) {
  return [&set] {
    tolvar_infer state;
    tolvar_infer_init(&state);
    int fits = 0;
    for (size_t k = 0; k < set.size(); ++k)
      fits += tolvar_infer_update(&state, set.cell(k), set.lengths[k]);
    int_sink = fits + tolvar_infer_result(&state);
  };
}

void start_r() {
  static char arg0[] = "R", arg1[] = "--vanilla", arg2[] = "--silent", arg3[] = "--no-save";
  static char *argv[] = {arg0, arg1, arg2, arg3};
  R_SignalHandlers = 0;
  Rf_initialize_R(4, argv);
  R_CStackLimit = static_cast<uintptr_t>(-1);
  setup_Rmainloop();
}

}  // namespace

int main() {
  if (getenv("R_HOME") == nullptr) {
    fprintf(stderr, "numeric_bench: set R_HOME (R RHOME prints it)\n");
    return 1;
  }
  start_r();
  tolvar_numeric_init();
  const int32_t chosen = tolvar_strtod_mode;

  std::mt19937_64 rng(7);
  const CellSet sets[] = {short_decimals(rng), seventeen_digit_doubles(rng), long_doubles(rng),
                          integers(rng)};
  const struct {
    int32_t mode;
    const char *name;
  } modes[] = {{TOLVAR_STRTOD_DOUBLE_FAST, "mode 0 double fast"},
               {TOLVAR_STRTOD_LONG_FAST, "mode 1 long fast"},
               {TOLVAR_STRTOD_R, "mode 2 via R_strtod"},
               {TOLVAR_STRTOD_LONG, "mode 3 long"},
               {TOLVAR_STRTOD_DOUBLE, "mode 4 double"}};

  printf("self-test chose mode %d\n\nns per cell, tolvar_as_double\n", chosen);
  printf("%-36s", "");
  for (const auto &m : modes) printf("%21s", m.name);
  printf("%21s\n", "R_strtod itself");
  for (const CellSet &set : sets) {
    std::vector<std::function<void()>> passes;
    for (const auto &m : modes) passes.push_back(convert_in_mode(set, m.mode));
    passes.push_back(convert_with_r_strtod(set));
    const std::vector<double> ns = ns_per_cell(set, passes);
    printf("%-36s", set.name);
    for (double figure : ns) printf("%21.1f", figure);
    printf("   chosen mode %.1fx faster than mode 2\n",
           ns[TOLVAR_STRTOD_R] / ns[static_cast<size_t>(chosen)]);
  }
  tolvar_strtod_mode = chosen;

  printf("\nns per cell, tolvar_infer_update (first pass)\n");
  for (const CellSet &set : sets)
    printf("%-36s%21.1f\n", set.name, ns_per_cell(set, {infer(set)})[0]);
  return 0;
}
