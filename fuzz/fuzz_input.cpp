// Fuzzes the input layer: the bytes go into a file, which is read as the
// reader reads it (format recognised from the first bytes, decompressed,
// kept in a spool by the first pass) and parsed twice. Damaged compressed
// data must be reported, never crash; data read without a failure must
// come out the same in both passes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/input_source.h"
#include "read/reader_parser.h"

namespace {

using Row = std::vector<std::string>;

std::string path_of_input;

void remove_input_file() { remove(path_of_input.c_str()); }

// One file serves every run of a fuzzing process; it goes when the process
// ends, so that smoke runs leave nothing behind in /tmp.
const char *temp_path() {
  std::string &path = path_of_input;
  if (path.empty()) {
    char name[] = "/tmp/tolvar-fuzz-input-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) abort();
    close(fd);
    path = name;
    atexit(remove_input_file);
  }
  return path.c_str();
}

size_t slice_read(void *dest, size_t size, size_t count, void *stream) {
  return input_read(dest, size, read_slice_count(size, count), stream);
}

// Parses one pass as the reader does and returns its rows, or nothing
// when the input layer reports a failure.
bool parse_pass(InputSource *input, std::vector<Row> *rows) {
  vex_options options;
  set_reader_parser_options(&options, ',', slice_read, input);
  // A small buffer keeps runs fast and makes long rows cross its end.
  options.max_row_size = 2048;
  vex_csv_parser *parser = vex_new(&options);
  if (parser == nullptr) abort();
  while (vex_next_row(parser) == VEX_PARSE_ROW_PULLED && rows->size() < 10000) {
    Row row;
    for (uint64_t j = 0; j < vex_cell_count(parser) && j < 64; j++) {
      vex_cell_info cell = vex_get_cell(parser, j);
      row.emplace_back((const char *)cell.str, cell.len);
    }
    rows->push_back(row);
  }
  vex_delete(parser);
  return input_failure(input) == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *path = temp_path();
  FILE *file = fopen(path, "wb");
  if (file == nullptr) abort();
  if (size != 0 && fwrite(data, 1, size, file) != size) abort();
  fclose(file);

  InputSource input{};
  InputOrigin origin{path, nullptr, 0, "/tmp", true};
  std::vector<Row> first, second;
  bool sound = false;
  if (input_open_pass(&input, &origin) == INPUT_OPENED) {
    sound = parse_pass(&input, &first);
    origin.read_twice = false;
    if (sound && input_open_pass(&input, &origin) == INPUT_OPENED) {
      if (parse_pass(&input, &second) && first != second) abort();
    }
  }
  input_close(&input);
  if (input.pass != nullptr || input.spool != nullptr) abort();
  return 0;
}
