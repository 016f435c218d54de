// Warnings that suggest an option when a read looks like it missed one.
#ifndef TOLVAR_READER_SUGGESTIONS_H
#define TOLVAR_READER_SUGGESTIONS_H

#include "read/reader_pass1.h"

// Columns left as text whose values would all be numbers with a decimal
// comma, in a file whose ";" delimiter was found: the comma is then most
// likely the decimal mark. Grouping dots are suggested only when needed.
// One warning for the read, naming the first few such columns; none when
// the pass made no such guesses or no column fits.
void suggest_decimal_comma(const ReadPlan *pass);

#endif
