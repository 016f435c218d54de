// The reader's faults as R errors, with the messages users have always
// seen. Every function here ends in Rf_error and does not return, except
// quotable_text.
#ifndef TOLVAR_READER_ERRORS_H
#define TOLVAR_READER_ERRORS_H

#include <cstddef>

#include "read/read_fault.h"

// The most bytes of a name or a text that a message quotes: R cuts a
// message longer than its limit, which would lose its end.
constexpr size_t QUOTED_TEXT_BYTES = 200;

// Size of the buffer quotable_text writes into.
constexpr size_t COLUMN_LABEL_SIZE = QUOTED_TEXT_BYTES + 4;

// Copies `text` into `buffer` (COLUMN_LABEL_SIZE bytes) as a message quotes
// it: at most QUOTED_TEXT_BYTES bytes, cut before a character that would
// not fit whole, with "..." added when cut. Returns buffer.
const char *quotable_text(const char *text, char *buffer);

// Raises the R error that tells of the fault.
[[noreturn]] void raise_read_fault(const ReadFault *fault);

#endif
