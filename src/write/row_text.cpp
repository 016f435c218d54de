// Rows of a table as delimited text.
#include "write_table.h"

#include <cstring>

#include "classify.h"
#include "datetime.h"

namespace {

const int64_t kInteger64Na = INT64_MIN;
const int32_t kIntegerNa = INT32_MIN;

size_t put(const TextCell &text, char *out) {
  memcpy(out, text.text, text.len);
  return text.len;
}

// Bytes that a text holding them must be quoted for: the delimiter, the
// quote and the row ends would cut it; a space or tab at either end would
// be lost to trim_ws.
bool needs_quotes(const char *text, size_t len, const WriteLayout &layout) {
  if (len == 0) return true;
  const char first = text[0], last = text[len - 1];
  if (first == ' ' || first == '\t' || last == ' ' || last == '\t') return true;
  for (size_t i = 0; i < len; ++i)
    if (layout.cuts_text[static_cast<unsigned char>(text[i])]) return true;
  // A text equal to the NA text would be read back as NA.
  return len == layout.na.len && memcmp(text, layout.na.text, len) == 0;
}

// The text in quotes, each quote inside doubled.
size_t put_quoted(const char *text, size_t len, char *out) {
  char *end = out;
  *end++ = '"';
  // The runs between quotes are copied whole; each quote ends its run and
  // is written twice.
  const char *const stop = text + len;
  for (;;) {
    const char *quote = static_cast<const char *>(memchr(text, '"', stop - text));
    const char *run_end = quote == nullptr ? stop : quote + 1;
    memcpy(end, text, run_end - text);
    end += run_end - text;
    if (quote == nullptr) break;
    *end++ = '"';
    text = run_end;
  }
  *end++ = '"';
  return static_cast<size_t>(end - out);
}

size_t put_text(const TextCell &cell, const WriteLayout &layout, bool quote, char *out) {
  if (cell.text == nullptr) return put(layout.na, out);
  if (quote || needs_quotes(cell.text, cell.len, layout))
    return put_quoted(cell.text, cell.len, out);
  return put(cell, out);
}

// A value other than text, quoted only when every value is.
size_t put_value(const char *text, size_t len, const WriteLayout &layout, char *out) {
  if (layout.quote != QuoteRule::all) {
    memcpy(out, text, len);
    return len;
  }
  out[0] = '"';
  memcpy(out + 1, text, len);
  out[len + 1] = '"';
  return len + 2;
}

// Values are formatted into a scratch text first where quoting may need
// room before them; with quote = "needed" straight into place.
template <typename Format>
size_t put_formatted(const WriteLayout &layout, char *out, Format format) {
  if (layout.quote != QuoteRule::all) return format(out);
  char scratch[kDateTimeTextBound];
  return put_value(scratch, format(scratch), layout, out);
}

size_t put_cell(const WriteColumn &column, int64_t row, int64_t batch_first,
                const WriteLayout &layout, char *out) {
  const bool quote_all = layout.quote == QuoteRule::all;
  switch (column.kind) {
    case WriteKind::logical: {
      const int32_t value = static_cast<const int32_t *>(column.values)[row];
      if (value == kIntegerNa) return put(layout.na, out);
      return value ? put_value("TRUE", 4, layout, out) : put_value("FALSE", 5, layout, out);
    }
    case WriteKind::integer: {
      const int32_t value = static_cast<const int32_t *>(column.values)[row];
      if (value == kIntegerNa) return put(layout.na, out);
      return put_formatted(layout, out, [&](char *to) { return format_integer(value, to); });
    }
    case WriteKind::real: {
      const double value = static_cast<const double *>(column.values)[row];
      if (is_r_na(value)) return put(layout.na, out);
      return put_formatted(layout, out,
                           [&](char *to) { return format_double(value, layout.read_back, to); });
    }
    case WriteKind::date:
    case WriteKind::datetime: {
      const double value = static_cast<const double *>(column.values)[row];
      if (is_r_na(value)) return put(layout.na, out);
      const bool date = column.kind == WriteKind::date;
      char text[kDateTimeTextBound];
      const size_t len = date ? format_date(value, text) : format_datetime(value, text);
      if (len == 0) return put(layout.na, out);
      return put_value(text, len, layout, out);
    }
    case WriteKind::integer64: {
      // bit64 keeps each value in the bits of a double.
      int64_t value;
      memcpy(&value, static_cast<const double *>(column.values) + row, sizeof value);
      if (value == kInteger64Na) return put(layout.na, out);
      return put_formatted(layout, out, [&](char *to) { return format_integer64(value, to); });
    }
    case WriteKind::string:
      return put_text(column.texts[row - batch_first], layout, quote_all, out);
    case WriteKind::factor: {
      const int32_t code = static_cast<const int32_t *>(column.values)[row];
      if (code == kIntegerNa || code < 1 || code > column.level_count) return put(layout.na, out);
      return put_text(column.texts[code - 1], layout, quote_all, out);
    }
  }
  return 0;
}

// The most bytes a text can take: quoted, with every byte a doubled quote.
size_t text_bound(const TextCell &cell, const WriteLayout &layout) {
  return cell.text == nullptr ? layout.na.len : 2 * cell.len + 2;
}

size_t value_bound(size_t text_bound, const WriteLayout &layout) {
  return (text_bound > layout.na.len ? text_bound : layout.na.len) + 2;
}

size_t cell_bound(const WriteColumn &column, int64_t row, int64_t batch_first,
                  const WriteLayout &layout) {
  switch (column.kind) {
    case WriteKind::logical: return value_bound(5, layout);
    case WriteKind::integer: return value_bound(kIntegerTextBound, layout);
    case WriteKind::real: return value_bound(kDoubleTextBound, layout);
    case WriteKind::date: return value_bound(kDateTextBound, layout);
    case WriteKind::datetime: return value_bound(kDateTimeTextBound, layout);
    case WriteKind::integer64: return value_bound(kInteger64TextBound, layout);
    case WriteKind::string: return text_bound(column.texts[row - batch_first], layout);
    case WriteKind::factor: {
      const int32_t code = static_cast<const int32_t *>(column.values)[row];
      if (code == kIntegerNa || code < 1 || code > column.level_count) return layout.na.len;
      return text_bound(column.texts[code - 1], layout);
    }
  }
  return 0;
}

// A name is quoted also when it would make the reader take the header for
// data: a logical, a number, a date or a date-time unquoted.
bool looks_like_data(const TextCell &name) {
  return tolvar_is_logical(name.text, name.len) || tolvar_is_double(name.text, name.len) ||
         tolvar_is_datetime(name.text, name.len, nullptr);
}

}  // namespace

void prepare_layout(WriteLayout *layout) {
  memset(layout->cuts_text, 0, sizeof layout->cuts_text);
  layout->cuts_text[layout->delimiter] = 1;
  layout->cuts_text[static_cast<unsigned char>('"')] = 1;
  layout->cuts_text[static_cast<unsigned char>('\n')] = 1;
  layout->cuts_text[static_cast<unsigned char>('\r')] = 1;
}

size_t row_text_bound(const WriteTable &table, int64_t row) {
  size_t bound = table.layout.eol.len + static_cast<size_t>(table.column_count);
  for (int64_t j = 0; j < table.column_count; ++j)
    bound += cell_bound(table.columns[j], row, table.batch_first, table.layout);
  return bound;
}

size_t format_rows(const WriteTable &table, int64_t first, int64_t end, char *out) {
  const WriteLayout &layout = table.layout;
  const char delimiter = static_cast<char>(layout.delimiter);
  char *at = out;
  for (int64_t row = first; row < end; ++row) {
    for (int64_t j = 0; j < table.column_count; ++j) {
      if (j > 0) *at++ = delimiter;
      at += put_cell(table.columns[j], row, table.batch_first, layout, at);
    }
    at += put(layout.eol, at);
  }
  return static_cast<size_t>(at - out);
}

size_t header_text_bound(const TextCell *names, int64_t count, const WriteLayout &layout) {
  size_t bound = layout.eol.len + static_cast<size_t>(count);
  for (int64_t j = 0; j < count; ++j) bound += text_bound(names[j], layout);
  return bound;
}

size_t format_header(const TextCell *names, int64_t count, const WriteLayout &layout, char *out) {
  char *at = out;
  for (int64_t j = 0; j < count; ++j) {
    if (j > 0) *at++ = static_cast<char>(layout.delimiter);
    const TextCell &name = names[j];
    const bool quote = layout.quote == QuoteRule::all || looks_like_data(name);
    at += put_text(name, layout, quote, at);
  }
  at += put(layout.eol, at);
  return static_cast<size_t>(at - out);
}
