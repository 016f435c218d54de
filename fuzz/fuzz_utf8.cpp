// Fuzzes the UTF-8 repair: counting and repairing must agree on the number of
// malformed sequences, and repaired text must count as valid.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vex.h"

namespace {

struct Reports {
  uint64_t calls = 0;
};

int count_report(void *context, const unsigned char *, uint64_t, uint64_t) {
  static_cast<Reports *>(context)->calls++;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  // 0 removes bad units; an ASCII byte replaces each bad byte; a byte above
  // 0x7F is allowed too but leaves text that is no longer well-formed.
  const unsigned char replacements[] = {'?', '_', 0, 200};
  unsigned char replacement = replacements[data[0] & 3];
  // An exact-size copy, so ASan catches any read or write past the end.
  std::vector<unsigned char> text(data + 1, data + size);
  unsigned char *bytes = text.empty() ? nullptr : text.data();

  Reports counted;
  uint64_t bad = vex_strencode_validate(bytes, text.size(), count_report, &counted);
  Reports repaired_reports;
  std::vector<unsigned char> repaired = text;
  uint64_t new_len = vex_strencode(repaired.empty() ? nullptr : repaired.data(), repaired.size(),
                                   replacement, count_report, &repaired_reports);
  if (counted.calls != bad || repaired_reports.calls != bad) std::abort();
  if (new_len > repaired.size()) std::abort();
  if (replacement != 0 && new_len != text.size()) std::abort();
  if (bad == 0 && repaired != text) std::abort();
  if (bad == 0 && new_len != text.size()) std::abort();
  if (replacement < 0x80 && vex_strencode_validate(repaired.empty() ? nullptr : repaired.data(),
                                                   new_len, nullptr, nullptr) != 0)
    std::abort();
  return 0;
}
