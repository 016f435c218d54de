// Runs every CSV input that once broke another reader through the parser,
// under several option sets and all three drivers: each must end in rows or a
// status, never a crash, and the drivers must agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "read/reader_parser.h"
#include "vex_driver_agreement.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> corpus_files() {
  // The folder is found from this source file's path as given to the compiler, so the source tree
  // must still be there when the test runs. The directory iterator throws if it is missing.
  fs::path root = fs::path(__FILE__).parent_path() / ".." / "corpora";
  std::vector<fs::path> files;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    // rfind from position 0 tests for a leading "LICENSE". Licence texts and Markdown notes are
    // not parser inputs.
    if (entry.is_regular_file() && entry.path().filename().string().rfind("LICENSE", 0) != 0 &&
        entry.path().extension() != ".md")
      files.push_back(entry.path());
  }
  return files;
}

std::string slurp(const fs::path &path) {
  // Binary mode keeps CR LF pairs as they are on disk.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct OptionSet {
  const char *name;
  vex_options options;
};

std::vector<OptionSet> option_sets() {
  std::vector<OptionSet> sets;
  // All fields start at zero. Later sets clear o again first, as settings would otherwise carry
  // over from the set before.
  vex_options o{};
  sets.push_back({"defaults", o});
  o.deliver_leading_blank_rows = 1;
  o.max_cells = READER_MAX_CELLS;
  sets.push_back({"reader settings", o});
  o = vex_options{};
  o.mode = VEX_MODE_VECTOR;
  sets.push_back({"vectorised", o});
  o = vex_options{};
  o.crlf_rows_only = 1;
  o.bad_utf8_replacement = '?';
  sets.push_back({"CR LF rows, UTF-8 repair", o});
  o = vex_options{};
  o.quotes_as_data = 1;
  o.delimiter = ';';
  o.bad_utf8_replacement = 200;
  sets.push_back({"quotes as data", o});
  o = vex_options{};
  o.max_row_size = 16;
  // Three cells are fewer than many rows hold, so the cell array runs full.
  o.max_cells = 3;
  o.skip_head = 1;
  o.header_join_rows = 2;
  sets.push_back({"tiny buffer and cell array, header join", o});
  return sets;
}

}  // namespace

TEST(CorpusInputs, EveryInputParsesAlikeWithEveryDriver) {
  std::vector<fs::path> files = corpus_files();
  // Without this, an empty folder would let the test pass with nothing parsed.
  ASSERT_GT(files.size(), 40u);
  for (const fs::path &file : files) {
    std::string bytes = slurp(file);
    for (const OptionSet &set : option_sets()) {
      // Each seed cuts the input into different pieces.
      for (uint32_t seed : {1u, 7u}) {
        // An empty string means that the drivers agreed.
        std::string mismatch = vex_harness::driver_mismatch(set.options, bytes, seed);
        EXPECT_EQ(mismatch, "") << file << " with " << set.name << ", cut seed " << seed;
      }
    }
  }
}
