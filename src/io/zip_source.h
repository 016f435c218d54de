// A zip archive that holds one file, read as that file.
#ifndef TOLVAR_INPUT_ZIP_SOURCE_H
#define TOLVAR_INPUT_ZIP_SOURCE_H

#include <cstddef>

#include "file_source.h"

// Opens the one file of the archive that `archive` reads (a regular file:
// the archive's directory is at its end). Takes `archive` over; returns the
// member's bytes, or null with the reason in `problem`, for example an
// archive of several files (named there) or of none. The member is
// inflated or copied, and its length and CRC checked at its end.
ByteSource *open_zip_member(FileSource *archive, char *problem, size_t problem_size);

#endif
