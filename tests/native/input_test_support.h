// Helpers for the input layer's tests: files with given bytes, and damage.
#ifndef TOLVAR_INPUT_TEST_SUPPORT_H
#define TOLVAR_INPUT_TEST_SUPPORT_H

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace inputtest {

// A new temporary file holding `bytes`; returns its path.
inline std::string temp_file_with(const std::string &bytes) {
  char path[] = "/tmp/tolvar-input-test-XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
  close(fd);
  return path;
}

// `bytes` with eight bytes in the middle flipped.
inline std::string damaged(std::string bytes) {
  for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 8 && i < bytes.size(); i++)
    bytes[i] ^= 0x5a;
  return bytes;
}

}  // namespace inputtest

#endif
