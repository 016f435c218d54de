// Numbers the first pass keeps for the result. Checking a number cell
// means reading its digits; converting it then costs little more, so a
// read whose kept columns all stay numbers or logicals (kept as 1 and 0),
// or all NA, or text kept as text (kept_text.h), takes its values from the
// first pass and never parses its input a second time. A column
// that turns out to hold anything else stops the keeping, and the second
// pass reads the input as it always does: the values are the same either
// way, only the work differs.
#ifndef TOLVAR_KEPT_NUMBERS_H
#define TOLVAR_KEPT_NUMBERS_H

#include <cstddef>
#include <cstdint>

struct KeptBlock;

// Blocks of a huge page whose rows were copied out, for later runs to keep
// rows in: their pages are written already, and a page the system hands
// out afresh costs more than writing it. Shared by threads, behind a lock
// of its own; all zero is an empty pool.
struct KeptBlockPool {
  bool locked;
  KeptBlock *free;
};

// Unmaps the pool's blocks, once no thread uses it.
void empty_kept_block_pool(KeptBlockPool *pool);

// The kept rows of a run of data rows (the first pass on one thread, or
// one chunk of it): every checked column's value as a double, NA as R's
// NA_real_, in blocks of memory of their own. A block holds its rows
// column by column, so that a column's values in it lie together: they are
// copied out as one run, and the pages of columns copied out are handed
// back while the other columns are still being copied.
struct KeptNumbers {
  bool active;              // still keeping: every kept cell so far was a number or NA
  int32_t conversion_mode;  // how double cells are converted
  int64_t width;            // values per row: the checked columns
  double rows;              // rows kept
  double *row;              // the next row's first value, once reserved
  double *block_end;        // the end of the first column's room in the last block
  int64_t stride;           // from one column's value to the next one's, in the last block
  size_t next_block_bytes;  // the size of the block to map next
  KeptBlock *first;
  KeptBlock *last;
  // Or, for a run read on one thread where the read's host has it, room
  // where the result will lie, holding every row instead of the blocks:
  // checked column k's value of row i at direct[k * direct_stride + i],
  // for up to direct_capacity rows. Its rows are never copied.
  double *direct;
  int64_t direct_stride;
  double direct_capacity;
  KeptBlockPool *pool;  // where blocks of a huge page come from and go, or null
  // Per checked column: whole numbers of more than 15 digits that the
  // double does not hold exactly (counted only for a double column).
  double *inexact_wholes;
};

// A keeping of `width` values per row, with room for the counts from
// `inexact_wholes` (width of them); active.
void start_kept_numbers(KeptNumbers *kept, int64_t width, int32_t conversion_mode,
                        double *inexact_wholes);

// The rows kept so far and the rows to come go to `direct` (as above),
// room for `capacity` rows of every column, `stride` values apart; the
// blocks of the rows so far are handed back. The room stays the caller's:
// the keeping never hands it back. A read with more rows than it holds
// stops keeping, so that the second pass reads the values.
void move_kept_into(KeptNumbers *kept, double *direct, int64_t stride, double capacity);

// Rows of a run that will be large (a chunk of a megabyte or more) go
// into blocks of a huge page from the first.
void expect_many_kept_rows(KeptNumbers *kept);

// A new block for the rows to come, at kept->row. False when memory runs
// out, which only stops the keeping: the second pass then reads the values.
bool add_kept_block(KeptNumbers *kept);

// Room for the next row at kept->row, in line: it is asked for every row.
// Checked column k's value goes to kept->row[k * kept->stride].
inline bool reserve_kept_row(KeptNumbers *kept) {
  return (kept->row != nullptr && kept->row < kept->block_end) || add_kept_block(kept);
}

// The row at kept->row is complete.
inline void finish_kept_row(KeptNumbers *kept) {
  kept->row += 1;
  kept->rows += 1;
}

// Stops the keeping and hands its memory back; the counts stay.
void stop_kept_numbers(KeptNumbers *kept);

// Moves the rows of `later` (of the same width), kept from the rows right
// after kept's, to the end of kept's, and adds up the counts. A later run
// that stopped keeping stops `kept`.
void append_kept_numbers(KeptNumbers *kept, KeptNumbers *later);

// Copies the rows of `later`, kept from the rows right after kept's, into
// kept's direct room after its own, hands later's blocks to kept's pool and
// adds up the counts. A later run that stopped keeping, or rows beyond the
// room, stop `kept`.
void move_kept_rows_into(KeptNumbers *kept, KeptNumbers *later);

// How each result column is stored from the kept values: an inferred
// column kept to the end that is no number was all NA, which makes a text
// column, filled by the caller; a text column whose strings the first pass
// made (kept_text.h) is left alone.
enum class KeptStorage { integer, real, missing_text, made_text };

// Where the kept values go: result column k (of `count`) takes checked
// value position[k] of every row into data[k] as its storage[k] (int32_t
// for integer, double for real; missing_text columns are left alone). No
// two result columns share a position. The first `direct_rows` rows are
// those kept in `direct` (`direct_stride` values apart; none without it);
// a column whose data is its own room there is narrowed in place when it
// is integer.
struct KeptCopy {
  int64_t count;
  const int64_t *position;
  const KeptStorage *storage;
  void *const *data;
  const double *direct;
  int64_t direct_stride;
  int64_t direct_rows;
};

// The blocks of kept rows, in row order.
size_t kept_block_count(const KeptNumbers *kept);

// The kept blocks listed, in row order, with the first row of each.
struct KeptBlocks {
  KeptBlock **blocks;
  int64_t *first_rows;
  size_t count;
};

// Lists the blocks into `blocks`, with the first row of each in
// `first_rows`, to be copied out by copy_kept_columns, on any thread. They
// stay kept's, handed back by stop_kept_numbers: also when a read is
// unwound while they are copied.
void list_kept_blocks(KeptNumbers *kept, KeptBlock **blocks, int64_t *first_rows);

// Copies result columns `first` to `end` - 1 out of every block, each
// block's rows from its first row on, and hands back the memory of the
// pages of each block that held only those columns' values. Copies of
// different columns may run on different threads at once.
void copy_kept_columns(const KeptCopy &copy, const KeptBlocks &blocks, int64_t first, int64_t end);

#endif
