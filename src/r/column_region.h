// Number columns filled before R makes them vectors. A column is filled by
// threads that write into its memory; when R allocates that memory, R first
// writes the vector's header into it, and a huge page that already holds a
// small written page is never formed at the first touch. With the result's
// columns in pages of 4 KiB, the system's work for them (a fault per page,
// several µs each on a virtual machine) was the largest cost of a read of
// many short number columns. So a read that fills its number columns from
// the values its first pass kept lays them out in one mapping of its own,
// advised to be huge pages, lets the threads fill it, and only then has R
// make each vector around its part, through R's custom allocators: the
// pages form at the first touch, as the kept values are handed back.
#ifndef TOLVAR_COLUMN_REGION_H
#define TOLVAR_COLUMN_REGION_H

#include <Rinternals.h>

#include <cstddef>
#include <cstdint>

// The mapping and how much of it vectors already own, from its start. It
// lives in the read's call, so that the read's release hands back what no
// vector took, whatever unwinds the read.
struct ColumnRegion {
  char *start;
  size_t bytes;
  size_t handed;
  // A region mapped for the first pass's kept numbers, before the rows are
  // known: a part of part_bytes for each of `parts` kept columns, which
  // vectors take in any order; taken[k] once part k is a vector's.
  size_t part_bytes;
  size_t parts;
  bool *taken;
};

// Maps room for `count` vectors of `length` elements of the given types
// (REALSXP, INTSXP or LGLSXP), each on pages of its own, and sets data[k]
// to where vector k's elements go. False, with nothing mapped, where R or
// the system cannot make vectors so, where the columns are too small to
// gain, or where memory runs out: the caller then allocates the vectors as
// usual.
bool map_column_region(ColumnRegion *region, const SEXPTYPE *types, size_t count, R_xlen_t length,
                       void **data);

// The vector around the next part of the region, in the order of the
// types given, with the elements already written there. Unprotected.
SEXP take_region_vector(ColumnRegion *region, SEXPTYPE type, R_xlen_t length);

// Maps room for `columns` columns of up to `rows` doubles, each in a part
// of its own, for the first pass to keep its numbers in: column k's values
// from the result on, *stride values apart. Null, with nothing mapped,
// where R or the system cannot make vectors so or memory runs out. Never
// calls R in a way that can raise an error.
double *map_kept_region(ColumnRegion *region, int64_t columns, double rows, int64_t *stride);

// Whether the region holds kept columns.
inline bool region_holds_kept(const ColumnRegion *region) { return region->taken != nullptr; }

// Where kept column k's elements lie.
void *kept_part_data(const ColumnRegion *region, size_t k);

// The vector around kept column k's part, with `length` elements of `type`
// already written there (REALSXP, or INTSXP narrowed in place); the part's
// pages beyond them are handed back. Unprotected.
SEXP take_kept_part(ColumnRegion *region, size_t k, SEXPTYPE type, R_xlen_t length);

// Hands back the parts no vector took. Vectors hand back their own part
// when R collects them.
void release_column_region(ColumnRegion *region);

#endif
