// The text columns' tables of recent strings: the hash's tail read against
// its definition (a copy into a zeroed word), and the table against R's own
// strings for texts that differ only in their last bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "r/reader_strings.h"
#include "tolvar_r_test_support.h"

namespace {

// The definition the fixed-size loads stand for. `count` bytes at `tail`,
// in a buffer of exactly that size, so that AddressSanitizer sees any read
// past them.
uint64_t tail_by_definition(const char *tail, size_t count) {
  uint64_t word = 0;
  memcpy(&word, tail, count);
  return word;
}

TEST(StringTable, TailWordIsTheTailCopiedIntoAZeroedWord) {
  std::mt19937 rng(8);
  for (size_t count = 0; count <= 7; count++) {
    for (int round = 0; round < 200; round++) {
      std::vector<char> bytes(count);
      for (char &b : bytes) b = static_cast<char>(rng());
      const std::vector<char> exact(bytes.begin(), bytes.end());
      const char *tail = exact.empty() ? "" : exact.data();
      EXPECT_EQ(tail_word(tail, count), tail_by_definition(tail, count)) << count << " bytes";
    }
  }
}

// Texts of 1 to 24 bytes that differ in one byte only, at every place, the
// last ones above all: each must come back as R's own string for its text,
// whether the table held the other one or not. The strings are kept alive
// in a vector, as a column keeps those its table holds.
TEST(StringTable, TextsDifferingInOneByteGetTheirOwnStrings) {
  std::vector<StringSlot> slots(16);
  StringCache cache = {slots.data(), slots.size() - 1, 0, 0, false};
  SEXP alive = PROTECT(Rf_allocVector(STRSXP, 4 * 24 * 24));
  R_xlen_t kept = 0;
  for (size_t len = 1; len <= 24; len++) {
    const std::string base(len, 'a');
    for (size_t at = 0; at < len; at++) {
      std::string other = base;
      other[at] = 'b';
      const std::string *texts[] = {&base, &other, &base, &other};
      for (const std::string *text : texts) {
        const std::vector<char> exact(text->begin(), text->end());
        SEXP got = column_string(&cache, exact.data(), exact.size());
        SET_STRING_ELT(alive, kept++, got);
        EXPECT_EQ(got, Rf_mkCharLenCE(text->data(), (int)text->size(), CE_UTF8))
            << *text << " after a text differing at byte " << at;
      }
      EXPECT_NE(text_hash(base.data(), len), text_hash(other.data(), len)) << len << ", " << at;
    }
  }
  UNPROTECT(1);
}

// A slot that holds another string of the same length under the very same
// hash (a collision, made by hand) must not be taken for the text.
TEST(StringTable, ACollidingSlotIsNoHit) {
  std::vector<StringSlot> slots(16);
  StringCache cache = {slots.data(), slots.size() - 1, 0, 0, false};
  SEXP other = PROTECT(Rf_mkCharLenCE("abcdefghij", 10, CE_UTF8));
  const uint64_t hash = text_hash("abcdefghiX", 10);
  slots[hash & cache.mask] = {hash, other, 10};
  SEXP got = PROTECT(column_string(&cache, "abcdefghiX", 10));
  EXPECT_EQ(got, Rf_mkCharLenCE("abcdefghiX", 10, CE_UTF8));
  EXPECT_NE(got, other);
  UNPROTECT(2);
}

}  // namespace
