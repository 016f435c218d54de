// Choosing the delimiter from the first records, and noticing a delimiter
// that was given but does not split the input.
#ifndef TOLVAR_READER_DELIMITER_H
#define TOLVAR_READER_DELIMITER_H

#include "read_request.h"

// Among ",", tab, ";" and "|", the one that splits the first records (up to
// DELIMITER_SAMPLE_ROWS non-blank, non-comment ones) into the same number of
// fields, more than one, most often; "," when none does. Parses the input
// from its start once per candidate. False, with the fault, when the input
// cannot be read.
bool detect_delimiter(ReadRequest *request, unsigned char *delimiter);

// A candidate other than the given delimiter on which every one of the first
// records splits into the same number of fields, more than one; 0 if none.
bool other_splitting_delimiter(ReadRequest *request, unsigned char *other);

// The R text of a delimiter in a message: "\t" for a tab.
const char *delimiter_text(unsigned char delimiter, char buffer[3]);

constexpr int64_t DELIMITER_SAMPLE_ROWS = 1000;

#endif
