// Test helper: a cell's text as an exact-size heap block, with no terminator
// and no slack, so that AddressSanitizer catches any read past its length.
#ifndef TOLVAR_TEST_CELL_H
#define TOLVAR_TEST_CELL_H

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>

class Cell {
 public:
  explicit Cell(const std::string &text)
      : len_(text.size()), bytes_(new char[text.empty() ? 1 : text.size()]) {
    std::copy(text.begin(), text.end(), bytes_.get());
  }
  // An empty cell's pointer must never be read: hand out null for it.
  const char *data() const { return len_ == 0 ? nullptr : bytes_.get(); }
  size_t size() const { return len_; }

 private:
  size_t len_;
  std::unique_ptr<char[]> bytes_;
};

// A text made of the given byte values.
inline std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text.push_back(static_cast<char>(v));
  return text;
}

#endif  // TOLVAR_TEST_CELL_H
