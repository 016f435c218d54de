// The input layer as it is built where libzstd is missing: zstd input is
// refused with a message that says why, and the other formats still read.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "io/format.h"
#include "io/input_source.h"
#include "input_test_support.h"

namespace {

using inputtest::temp_file_with;

TEST(InputWithoutZstd, RefusesZstdDataSayingWhy) {
  ASSERT_FALSE(zstd_supported());
  // The frame of "a\n" as zstd writes it; only its first bytes matter here.
  std::string path = temp_file_with(std::string("\x28\xb5\x2f\xfd\x04\x58\x11\x00\x00a\n", 11));
  InputSource input{};
  InputOrigin origin{path.c_str(), nullptr, 0, "/tmp", true};
  EXPECT_EQ(input_open_pass(&input, &origin), INPUT_REFUSED);
  EXPECT_NE(std::string(input.problem).find("no zstd support"), std::string::npos) << input.problem;
  input_close(&input);
  remove(path.c_str());
}

TEST(InputWithoutZstd, StillReadsPlainFiles) {
  std::string path = temp_file_with("a,b\n1,2\n");
  InputSource input{};
  InputOrigin origin{path.c_str(), nullptr, 0, "/tmp", true};
  ASSERT_EQ(input_open_pass(&input, &origin), INPUT_OPENED);
  char buffer[64];
  EXPECT_EQ(input.pass->read(buffer, sizeof buffer), 8u);
  input_close(&input);
  remove(path.c_str());
}

}  // namespace
