// Parser throughput: pulls every row of a generated CSV with vex_next_row and
// reads every cell with vex_get_cell, beside counting the line feeds of the
// same bytes with memchr (the reference for a pass that only finds bytes).
//
// Usage: parser_bench [megabytes]   (default 128; the file goes to a temp dir)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "read/reader_parser.h"
#include "vex.h"

namespace {

// A mix of cells as exported data tends to hold: numbers, words, empty
// cells, quoted text with delimiters, doubled quotes and line breaks.
std::string generate_csv(size_t target_bytes, char delimiter) {
  std::mt19937_64 random(42);
  static const char *words[] = {"alpha",   "beta", "gamma", "delta",
                                "epsilon", "zeta", "eta",   "theta"};
  std::string out;
  out.reserve(target_bytes + 1024);
  for (const char *name : {"id", "name", "value", "ratio", "comment", "flag", "city", "code"}) {
    out += name;
    out += delimiter;
  }
  out.back() = '\n';
  char number[64];
  for (uint64_t row = 1; out.size() < target_bytes; row++) {
    out += std::to_string(row);
    out += delimiter;
    out += words[random() % 8];
    out += delimiter;
    snprintf(number, sizeof number, "%lld", static_cast<long long>(random() % 2000000) - 1000000);
    out += number;
    out += delimiter;
    snprintf(number, sizeof number, "%.6f", static_cast<double>(random() % 1000000) / 997.0);
    out += number;
    out += delimiter;
    switch (random() % 5) {
      case 0: out += "\"plain, with comma\""; break;  // quoted whatever the delimiter
      case 1: out += "\"said \"\"hello\"\" twice\""; break;
      case 2: out += "\"line one\nline two\""; break;
      case 3: break;  // empty
      default: out += words[random() % 8]; break;
    }
    out += delimiter;
    out += (random() & 1) ? "TRUE" : "FALSE";
    out += delimiter;
    out += (random() % 3 == 0) ? "\"New York\"" : "Oslo";
    out += delimiter;
    snprintf(number, sizeof number, "X%05u", static_cast<unsigned>(random() % 100000));
    out += number;
    out += '\n';
  }
  return out;
}

struct memory_stream {
  const std::string *bytes;
  size_t position;
};

size_t read_from_memory(void *dest, size_t size, size_t count, void *stream) {
  memory_stream *in = static_cast<memory_stream *>(stream);
  size_t n = size * count;
  size_t left = in->bytes->size() - in->position;
  if (n > left) n = left;
  memcpy(dest, in->bytes->data() + in->position, n);
  in->position += n;
  return n;
}

// Processor time of this thread: the machine is shared, and time spent
// waiting for a core says nothing about the parser.
double thread_seconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The reader's settings (its cell limit, row size and blank-row delivery),
// reading through the caller's read function set afterwards.
vex_options reader_options(char delimiter = ',') {
  vex_options options;
  set_reader_parser_options(&options, static_cast<unsigned char>(delimiter), nullptr, nullptr);
  return options;
}

struct pull_totals {
  uint64_t rows = 0, cells = 0, bytes = 0;
};

pull_totals pull_everything(vex_options options) {
  pull_totals totals;
  vex_csv_parser *parser = vex_new(&options);
  while (vex_next_row(parser) == VEX_PARSE_ROW_PULLED) {
    uint64_t count = vex_cell_count(parser);
    for (uint64_t i = 0; i < count; i++) {
      vex_cell_info cell = vex_get_cell(parser, i);
      totals.bytes += cell.len;
    }
    totals.cells += count;
    totals.rows++;
  }
  vex_delete(parser);
  return totals;
}

double megabytes(size_t n) { return static_cast<double>(n) / 1e6; }

}  // namespace

int main(int argc, char **argv) {
  size_t target = static_cast<size_t>(argc > 1 ? atof(argv[1]) : 128) * 1000000;

  char dir_template[] = "/tmp/vex_bench_XXXXXX";
  const char *dir = mkdtemp(dir_template);
  if (!dir) {
    perror("mkdtemp");
    return 1;
  }
  std::string path = std::string(dir) + "/bench.csv";
  std::string csv = generate_csv(target, ',');
  FILE *file = fopen(path.c_str(), "wb");
  if (!file || fwrite(csv.data(), 1, csv.size(), file) != csv.size()) {
    perror("write");
    return 1;
  }
  fclose(file);
  printf("input: %.1f MB in %s\n", megabytes(csv.size()), path.c_str());

  // Each pass is timed three times (processor time) and the best is kept,
  // so that page faults of fresh buffers and a cold cache do not decide
  // the figure.
  const int kRepeats = 5;
  double memchr_seconds = 1e30, memory_seconds = 1e30, file_seconds = 1e30;
  uint64_t line_feeds = 0;
  pull_totals from_memory, from_file;
  for (int repeat = 0; repeat < kRepeats; repeat++) {
    double start = thread_seconds();
    line_feeds = 0;
    for (const char *p = csv.data(), *end = p + csv.size();
         (p = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr;
         p++)
      line_feeds++;
    memchr_seconds = std::min(memchr_seconds, thread_seconds() - start);

    memory_stream stream{&csv, 0};
    vex_options options = reader_options();
    options.read = read_from_memory;
    options.input = &stream;
    start = thread_seconds();
    from_memory = pull_everything(options);
    memory_seconds = std::min(memory_seconds, thread_seconds() - start);

    file = fopen(path.c_str(), "rb");
    options = reader_options();
    options.input = file;
    start = thread_seconds();
    from_file = pull_everything(options);
    file_seconds = std::min(file_seconds, thread_seconds() - start);
    fclose(file);
  }

  printf("memchr line feeds:            %8.0f MB/s  (%llu line feeds)\n",
         megabytes(csv.size()) / memchr_seconds, static_cast<unsigned long long>(line_feeds));
  printf("vex_next_row + vex_get_cell:  %8.0f MB/s  (%llu rows, %llu cells; read from memory)\n",
         megabytes(csv.size()) / memory_seconds, static_cast<unsigned long long>(from_memory.rows),
         static_cast<unsigned long long>(from_memory.cells));
  printf("vex_next_row + vex_get_cell:  %8.0f MB/s  (%llu rows, %llu cells; fread from the file)\n",
         megabytes(csv.size()) / file_seconds, static_cast<unsigned long long>(from_file.rows),
         static_cast<unsigned long long>(from_file.cells));

  // The same data with each other delimiter the reader detects: the
  // delimiter must not decide the speed.
  for (char delimiter : {'\t', ';', '|'}) {
    std::string other = generate_csv(target, delimiter);
    double seconds = 1e30;
    pull_totals totals;
    for (int repeat = 0; repeat < kRepeats; repeat++) {
      memory_stream stream{&other, 0};
      vex_options options = reader_options(delimiter);
      options.read = read_from_memory;
      options.input = &stream;
      double start = thread_seconds();
      totals = pull_everything(options);
      seconds = std::min(seconds, thread_seconds() - start);
    }
    printf("the same, delimiter %-9s  %8.0f MB/s  (%llu rows, %llu cells; read from memory)\n",
           delimiter == '\t'  ? "tab:"
           : delimiter == ';' ? "';':"
                              : "'|':",
           megabytes(other.size()) / seconds, static_cast<unsigned long long>(totals.rows),
           static_cast<unsigned long long>(totals.cells));
  }

  unlink(path.c_str());
  rmdir(dir);
  return from_memory.rows == from_file.rows ? 0 : 1;
}
