// The stage that drops the input's first lines, counted by their line ends
// (LF, CR LF or a lone CR) whatever the quotes in them.
#ifndef TOLVAR_INPUT_LINE_SKIP_SOURCE_H
#define TOLVAR_INPUT_LINE_SKIP_SOURCE_H

#include "byte_source.h"

// A stage over `upstream`, which it owns from then on, that drops `lines`
// lines. Null (upstream released) when memory runs out.
ByteSource *new_line_skip_source(ByteSource *upstream, double lines);

#endif
