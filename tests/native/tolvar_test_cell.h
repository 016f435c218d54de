// Test helper: a cell's text as an exact-size heap block, with no terminator
// and no slack, so that AddressSanitizer catches any read past its length.
#ifndef TOLVAR_TEST_CELL_H
#define TOLVAR_TEST_CELL_H

#include <string.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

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

// Calls visit(text) for every text of `shortest` to `longest` bytes over the
// alphabet (a C string), shorter texts first; stops early when visit
// returns false.
template <class Visit>
void for_each_text(const char *alphabet, size_t shortest, size_t longest, Visit visit) {
  const size_t symbols = strlen(alphabet);
  for (size_t len = shortest; len <= longest; ++len) {
    std::vector<size_t> symbol(len, 0);
    std::string text(len, alphabet[0]);
    for (;;) {
      for (size_t k = 0; k < len; ++k) text[k] = alphabet[symbol[k]];
      if (!visit(text)) return;
      size_t k = 0;
      while (k < len && ++symbol[k] == symbols) symbol[k++] = 0;
      if (k == len) break;
    }
  }
}

#endif  // TOLVAR_TEST_CELL_H
