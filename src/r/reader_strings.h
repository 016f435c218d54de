// The R strings of the character columns. R keeps one copy of every string
// in a global table, and each request for one hashes the text and walks
// that table, far from the cache. Each character column therefore keeps
// the strings it made lately in a small table of its own, found by a cheap
// hash of the bytes, and asks R only for text it has not met lately. The
// answer is the same either way: R would hand back the very string object,
// which stays alive as an element of the column. A column whose strings
// are nearly all new (ids, free text) gains nothing from its table, and
// stops looking there once a long run of its strings shows it.
#ifndef TOLVAR_READER_STRINGS_H
#define TOLVAR_READER_STRINGS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <Rinternals.h>

struct StringSlot {
  uint64_t hash;  // of the string's bytes
  SEXP string;    // null while the slot is empty
  size_t length;  // of the string, so a miss is found without reaching into R
};

struct StringCache {
  StringSlot *slots;  // a power of two of them
  uint64_t mask;      // slot count - 1
  uint32_t looked;    // strings looked for since the last count
  uint32_t found;     // of them, found in the table
  bool unused;        // the column asks R for every string
};

// How many strings tell whether a column's table pays, and how few of them
// it must hold for it not to.
constexpr uint32_t kStringsToJudgeCache = 65536;
constexpr uint32_t kLeastStringsFoundInCache = kStringsToJudgeCache / 16;

// Empty tables for `columns` character columns of up to `rows` rows, from
// R_alloc: many slots each for a few columns, fewer for very many or for
// few rows (a table is emptied for every chunk of a chunked read), always
// at least one (which then holds the column's last string).
StringCache *allocate_string_caches(int64_t columns, double rows);

// Empties a table, whose strings may no longer be alive: a chunked read
// does so for each chunk, since only a chunk's own columns keep its strings.
inline void clear_string_cache(StringCache *cache) {
  memset(cache->slots, 0, (size_t)(cache->mask + 1) * sizeof(StringSlot));
  cache->looked = cache->found = 0;
  cache->unused = false;
}

// The last 1 to 7 bytes of a text as one word, read without passing its
// end: loads of a fixed size, which the compiler makes single moves (a
// copy of a variable size is a library call, as costly as the rest of the
// hash).
inline uint64_t tail_word(const char *tail, size_t count) {
  uint64_t word = 0;
  size_t at = 0;
  if (count & 4) {
    uint32_t four;
    memcpy(&four, tail, sizeof four);
    word = four;
    at = 4;
  }
  if (count & 2) {
    uint16_t two;
    memcpy(&two, tail + at, sizeof two);
    word |= (uint64_t)two << (8 * at);
    at += 2;
  }
  if (count & 1) word |= (uint64_t)(unsigned char)tail[at] << (8 * at);
  return word;
}

// Mixes eight bytes at a time; the tail is read without passing the end.
inline uint64_t text_hash(const char *text, size_t len) {
  const uint64_t mix = 0x9E3779B97F4A7C15u;
  uint64_t h = len * mix;
  size_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t word;
    memcpy(&word, text + i, sizeof word);
    h = (h ^ word) * mix;
    h ^= h >> 29;
  }
  if (i < len) {
    h = (h ^ tail_word(text + i, len - i)) * mix;
    h ^= h >> 29;
  }
  return h ^ (h >> 32);
}

// The UTF-8 R string of the bytes, from the column's table when it holds it.
inline SEXP column_string(StringCache *cache, const char *text, size_t len) {
  if (cache->unused) return Rf_mkCharLenCE(text, (int)len, CE_UTF8);
  if (++cache->looked == kStringsToJudgeCache) {
    cache->unused = cache->found < kLeastStringsFoundInCache;
    cache->looked = cache->found = 0;
  }
  uint64_t hash = text_hash(text, len);
  StringSlot *slot = &cache->slots[hash & cache->mask];
  SEXP held = slot->string;
  if (held != nullptr && slot->hash == hash && slot->length == len &&
      (len == 0 || memcmp(R_CHAR(held), text, len) == 0)) {
    cache->found++;
    return held;
  }
  SEXP made = Rf_mkCharLenCE(text, (int)len, CE_UTF8);
  slot->hash = hash;
  slot->string = made;  // kept alive by the column it is stored in next
  slot->length = len;
  return made;
}

#endif
