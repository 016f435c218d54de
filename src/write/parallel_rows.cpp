// A batch of rows cut into runs of about equal bounds, one per thread.
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "write_table.h"

namespace {

struct RowRun {
  int64_t first, end;  // rows of the run
  size_t offset;       // where its text starts in the output
  size_t len;          // the bytes it wrote
};

}  // namespace

size_t format_rows_in_parallel(const WriteTable &table, int64_t first, int64_t end,
                               const size_t *row_bounds, int threads, char *out) {
  const int64_t rows = end - first;
  if (threads <= 1 || rows < 2) return format_rows(table, first, end, out);
  if (threads > rows) threads = static_cast<int>(rows);

  size_t total = 0;
  for (int64_t k = 0; k < rows; ++k) total += row_bounds[k];
  // A run ends once its rows' bounds reach its share of the total.
  std::vector<RowRun> runs;
  runs.reserve(static_cast<size_t>(threads));
  size_t offset = 0, share = total / static_cast<size_t>(threads) + 1;
  int64_t row = first;
  while (row < end) {
    RowRun run = {row, row, offset, 0};
    size_t bound = 0;
    const bool last = static_cast<int>(runs.size()) == threads - 1;
    while (run.end < end && (last || bound < share)) bound += row_bounds[run.end++ - first];
    runs.push_back(run);
    offset += bound;
    row = run.end;
  }

  std::vector<std::thread> workers;
  workers.reserve(runs.size());
  size_t started = 1;  // the first run is the calling thread's
  try {
    for (; started < runs.size(); ++started) {
      RowRun *run = &runs[started];
      workers.emplace_back([&table, run, out] {
        run->len = format_rows(table, run->first, run->end, out + run->offset);
      });
    }
  } catch (const std::system_error &) {
    // No more threads: the rest of the runs are formatted here.
  }
  runs[0].len = format_rows(table, runs[0].first, runs[0].end, out + runs[0].offset);
  for (size_t k = started; k < runs.size(); ++k)
    runs[k].len = format_rows(table, runs[k].first, runs[k].end, out + runs[k].offset);
  for (std::thread &worker : workers) worker.join();

  // The runs' texts, moved together behind the first.
  size_t len = runs[0].len;
  for (size_t k = 1; k < runs.size(); ++k) {
    memmove(out + len, out + runs[k].offset, runs[k].len);
    len += runs[k].len;
  }
  return len;
}
