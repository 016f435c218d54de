// Allocation failures injected into the parser: every allocation the parser
// makes is routed through the wrappers below (the test is linked with
// --wrap=malloc,calloc,realloc), which fail the n-th allocation on request.
// Each failure must give the documented status or message and leak nothing;
// the sanitizer build's leak checker sees any leak at exit.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vex.h"

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *pointer, size_t size);

// Allocations left before the one that fails; negative: none fails.
static long allocations_before_failure = -1;
static long failures_injected = 0;

static bool fail_now() {
  if (allocations_before_failure < 0) return false;
  if (allocations_before_failure-- > 0) return false;
  failures_injected++;
  return true;
}

void *__wrap_malloc(size_t size) { return fail_now() ? nullptr : __real_malloc(size); }
void *__wrap_calloc(size_t count, size_t size) {
  return fail_now() ? nullptr : __real_calloc(count, size);
}
void *__wrap_realloc(void *pointer, size_t size) {
  return fail_now() ? nullptr : __real_realloc(pointer, size);
}
}

namespace {

// Fails the n-th allocation from now on (0 = the next one) until disarmed.
struct FailAllocation {
  explicit FailAllocation(long n) {
    failures_injected = 0;
    allocations_before_failure = n;
  }
  ~FailAllocation() { allocations_before_failure = -1; }
  bool fired() const { return failures_injected > 0; }
};

struct Warnings {
  std::vector<std::string> formats;
};

int record(void *context, const char *format, ...) {
  static_cast<Warnings *>(context)->formats.push_back(format);
  return 0;
}

}  // namespace

TEST(AllocationFailure, NewReturnsNullAtEveryAllocationItMakes) {
  long n = 0;
  for (;; n++) {
    vex_options options{};
    vex_csv_parser *parser;
    bool fired;
    {
      FailAllocation failure(n);
      parser = vex_new(&options);
      fired = failure.fired();
    }
    if (!fired) {
      ASSERT_NE(parser, nullptr);
      vex_delete(parser);
      break;
    }
    EXPECT_EQ(parser, nullptr) << "allocation " << n;
  }
  EXPECT_GE(n, 2) << "the parser, its buffer and its cell array are allocated";
}

TEST(AllocationFailure, ColumnFilterLeavesNoFilter) {
  vex_csv_parser *parser = vex_new(nullptr);
  ASSERT_NE(parser, nullptr);
  const uint32_t columns[] = {0, 2};
  {
    FailAllocation failure(0);
    EXPECT_EQ(vex_set_column_filter(parser, columns, 2), VEX_PARSE_OUT_OF_MEMORY);
  }
  EXPECT_EQ(vex_set_column_filter(parser, columns, 2), VEX_PARSE_OK);
  {
    FailAllocation failure(0);
    EXPECT_EQ(vex_set_column_filter(parser, columns, 2), VEX_PARSE_OUT_OF_MEMORY);
  }
  vex_delete(parser);
}

TEST(AllocationFailure, FixedOffsetsReportOutOfMemory) {
  vex_csv_parser *parser = vex_new(nullptr);
  ASSERT_NE(parser, nullptr);
  const uint64_t offsets[] = {2, 5, 9};
  {
    FailAllocation failure(0);
    EXPECT_EQ(vex_set_fixed_offsets(parser, 3, offsets), VEX_PARSE_OUT_OF_MEMORY);
  }
  vex_delete(parser);
}

TEST(AllocationFailure, PullRecordReportsOutOfMemory) {
  vex_csv_parser *parser = vex_new(nullptr);
  ASSERT_NE(parser, nullptr);
  {
    FailAllocation failure(0);
    EXPECT_EQ(vex_next_row(parser), VEX_PARSE_OUT_OF_MEMORY);
  }
  vex_delete(parser);
}

// The join allocates its state, its length table and then grows its text;
// a failure at any of them warns, cancels the parse and leaks nothing.
TEST(AllocationFailure, HeaderJoinWarnsAndCancels) {
  const char input[] = "a,b\nx,,y\n1,2\n";
  for (long n = 0; n < 4; n++) {
    Warnings warnings;
    vex_options options{};
    options.header_join_rows = 2;
    options.warn = record;
    options.warn_context = &warnings;
    vex_csv_parser *parser = vex_new(&options);
    ASSERT_NE(parser, nullptr);
    vex_parse_status status;
    bool fired;
    {
      FailAllocation failure(n);
      status = vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>(input),
                               std::strlen(input));
      fired = failure.fired();
    }
    vex_finish(parser);
    vex_delete(parser);
    if (!fired) break;
    EXPECT_EQ(status, VEX_PARSE_CANCELLED) << "allocation " << n;
    ASSERT_FALSE(warnings.formats.empty());
    EXPECT_EQ(warnings.formats.back(), "Out of memory!\n");
  }
}
