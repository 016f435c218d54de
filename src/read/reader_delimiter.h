// Choosing the delimiter from a sample of the first records, and noticing
// a delimiter that was given but does not split the input.
#ifndef TOLVAR_READER_DELIMITER_H
#define TOLVAR_READER_DELIMITER_H

#include "cells/number_marks.h"
#include "reader_input.h"

constexpr int64_t DELIMITER_SAMPLE_ROWS = 1000;

// Among ",", tab, ";" and "|" (but the quote and the marks of numbers), the one that splits the
// sample's first records (up to DELIMITER_SAMPLE_ROWS non-blank, non-comment
// ones, quoted as the options say) into the same number of fields, more
// than one, most often; "," when none does.
unsigned char detect_delimiter(const Sample *sample, const ReadOptions *options);

// A candidate other than `given` and the quote on which every one of the
// sample's first records splits into the same number of fields, more than
// one; 0 if none.
unsigned char other_splitting_delimiter(const Sample *sample, const ReadOptions *options,
                                        unsigned char given);

// The R text of a delimiter in a message: "\t" for a tab.
const char *delimiter_text(unsigned char delimiter, char buffer[3]);

#endif
