/*
 * Formats a source's first failure into its fixed buffer, cutting off text that does not fit.
 */
#include "byte_source.h"

#include <cstdarg>
#include <cstdio>

void ByteSource::fail(const char *format, ...) {
  if (problem_[0] != '\0') return;
  va_list args;
  va_start(args, format);
  vsnprintf(problem_, sizeof problem_, format, args);
  va_end(args);
  if (problem_[0] == '\0') snprintf(problem_, sizeof problem_, "read failed");
}
