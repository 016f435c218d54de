// Scanning engines on the same bytes, in one run: the vectorised engine
// storing every cell, the vectorised engine finding rows only (skip_cells),
// the compatible engine storing every cell, and memchr counting line feeds
// (the reference for a pass that only finds bytes). No handlers: the figures
// are those of the scanners and the buffer management around them.
//
// Usage: vector_bench [megabytes]   (default 128)
// Build: make bench-vector (-O2, SSE2 only, as R builds the package)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>

#include "vex.h"

namespace {

// Rows of eight cells as exported tables hold them: numbers, short words,
// empty cells, and quoted text with commas, doubled quotes and line breaks.
std::string generate_csv(size_t target_bytes) {
  std::mt19937_64 random(7);
  static const char *const words[] = {"north", "south", "east", "west", "up", "down"};
  static const char *const quoted[] = {"\"a, b and c\"", "\"the \"\"best\"\" one\"",
                                       "\"first line\r\nsecond line\"", "\"\""};
  std::string out;
  out.reserve(target_bytes + 256);
  char number[32];
  while (out.size() < target_bytes) {
    snprintf(number, sizeof number, "%llu,", static_cast<unsigned long long>(random() % 100000000));
    out += number;
    out += words[random() % 6];
    out += ',';
    snprintf(number, sizeof number, "%.4f,", static_cast<double>(random() % 10000000) / 131.0);
    out += number;
    out += random() % 4 == 0 ? quoted[random() % 4] : words[random() % 6];
    out += random() % 3 == 0 ? ",," : ",NA,";
    out += (random() & 1) ? "TRUE," : "FALSE,";
    snprintf(number, sizeof number, "%d", static_cast<int>(random() % 2001) - 1000);
    out += number;
    out += random() % 8 == 0 ? "\r\n" : "\n";
  }
  return out;
}

void count_row(void *context) { ++*static_cast<uint64_t *>(context); }

enum class engine { vector_cells, vector_rows_only, compatible };

// Parses the whole input; returns the final status. With a row counter the
// rows are counted (a check run), without one no handler is installed.
vex_parse_status parse_all(const std::string &csv, engine which, uint64_t *rows) {
  vex_options options;
  memset(&options, 0, sizeof options);
  options.mode = which == engine::compatible ? VEX_MODE_COMPAT : VEX_MODE_VECTOR;
  options.deliver_leading_blank_rows = 1;  // the caller's handlers from the first row
  if (rows) {
    options.row_handler = count_row;
    options.context = rows;
  }
  vex_csv_parser *parser = vex_new(&options);
  if (which == engine::vector_rows_only) vex_set_skip_cells(parser, 1);
  // Pushed bytes go through the parser's buffer fill by fill, as read ones do.
  vex_parse_status status =
      vex_parse_bytes(parser, reinterpret_cast<const unsigned char *>(csv.data()), csv.size());
  if (status == VEX_PARSE_OK) status = vex_finish(parser);
  vex_delete(parser);
  return status;
}

uint64_t count_line_feeds(const std::string &csv) {
  uint64_t count = 0;
  const char *end = csv.data() + csv.size();
  for (const char *p = csv.data();
       (p = static_cast<const char *>(memchr(p, '\n', end - p))) != nullptr; p++)
    count++;
  return count;
}

double seconds_of(const std::function<void()> &pass) {
  auto start = std::chrono::steady_clock::now();
  pass();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
  size_t target = static_cast<size_t>((argc > 1 ? atof(argv[1]) : 128) * 1e6);
  std::string csv = generate_csv(target);
  double mb = static_cast<double>(csv.size()) / 1e6;

  // Check runs: every engine finds the same rows.
  uint64_t rows[3] = {0, 0, 0};
  const engine engines[3] = {engine::vector_cells, engine::vector_rows_only, engine::compatible};
  for (int i = 0; i < 3; i++)
    if (parse_all(csv, engines[i], &rows[i]) != VEX_PARSE_OK) {
      fprintf(stderr, "engine %d did not parse the input cleanly\n", i);
      return 1;
    }
  if (rows[0] != rows[2] || rows[1] != rows[2]) {
    fprintf(stderr, "row counts differ: %llu %llu %llu\n", static_cast<unsigned long long>(rows[0]),
            static_cast<unsigned long long>(rows[1]), static_cast<unsigned long long>(rows[2]));
    return 1;
  }

  // The passes take turns, and each keeps its best time: on a busy machine
  // a burst of other work then slows one run of a pass, not the pass.
  uint64_t line_feeds = 0;
  const std::function<void()> passes[4] = {
      [&] { parse_all(csv, engine::vector_cells, nullptr); },
      [&] { parse_all(csv, engine::vector_rows_only, nullptr); },
      [&] { parse_all(csv, engine::compatible, nullptr); },
      [&] { line_feeds = count_line_feeds(csv); },
  };
  double best[4] = {1e30, 1e30, 1e30, 1e30};
  for (int round = 0; round < 7; round++)
    for (int pass = 0; pass < 4; pass++)
      best[pass] = std::min(best[pass], seconds_of(passes[pass]));
  double cells_s = best[0], rows_s = best[1], compat_s = best[2], memchr_s = best[3];

  printf("input: %.1f MB, %llu rows, %llu line feeds (best of 7 runs each)\n", mb,
         static_cast<unsigned long long>(rows[2]), static_cast<unsigned long long>(line_feeds));
  printf("mode 3, every cell stored:   %7.0f MB/s\n", mb / cells_s);
  printf("mode 3, rows only:           %7.0f MB/s\n", mb / rows_s);
  printf("compatible engine:           %7.0f MB/s\n", mb / compat_s);
  printf("memchr line-feed count:      %7.0f MB/s\n", mb / memchr_s);
  printf("mode 3 / compatible:         %7.2f x\n", compat_s / cells_s);
  return 0;
}
