// The reader's flow: the delimiter, when it is to be found, comes from the
// first records; the first pass settles the shape and the types; then
// either the sniff list reports them or the second pass fills the columns
// of the data frame. Each parse has a parser of its own over the input,
// opened and closed here; an error or an interrupt in between unwinds
// through cleanup_request, which closes whatever is still open.
#include "reader.h"

#include <sys/stat.h>

#include <R_ext/Error.h>

#include "read_request.h"
#include "reader_delimiter.h"
#include "reader_input.h"
#include "reader_pass1.h"
#include "reader_pass2.h"
#include "cells/column_types.h"
#include "r/reader_results.h"
#include "r/reader_suggestions.h"
#include "r/zone_times.h"

namespace {

// The names of the result's columns, in the result's order.
SEXP result_names(const FirstPass *pass) {
  SEXP names = PROTECT(Rf_allocVector(STRSXP, pass->result_count));
  for (int64_t k = 0; k < pass->result_count; k++)
    SET_STRING_ELT(names, k, STRING_ELT(pass->names, pass->result_columns[k]));
  UNPROTECT(1);
  return names;
}

SEXP read_data_frame(ReadRequest *request, const FirstPass *pass) {
  ColumnSinks sinks;
  SEXP columns = PROTECT(allocate_columns(&request->options, pass, &sinks));
  open_parser(&request->input, &request->options);
  start_pass_progress(&request->input, "Reading CSV", pass->data_rows);
  fill_columns(&request->options, &request->input, pass, &sinks);
  close_input(&request->input);
  for (int64_t k = 0; k < pass->result_count; k++) {
    if (sinks.zone_fractions[k] == nullptr) continue;
    R_xlen_t unplaced =
        resolve_zone_times(sinks.columns[k], sinks.zone_fractions[k], request->options.time_zone);
    if (unplaced < 0) continue;
    // R has no instant for that wall-clock time: a parse error like any other.
    open_parser(&request->input, &request->options);
    raise_cell_error(&request->options, &request->input, pass, k, (double)unplaced);
  }
  SEXP names = PROTECT(result_names(pass));
  make_data_frame(columns, names, pass->data_rows);
  UNPROTECT(2);
  return columns;
}

// One column, although the first records split evenly on another delimiter.
void suggest_delimiter(ReadRequest *request) {
  unsigned char other = other_splitting_delimiter(&request->options, &request->input);
  if (other == 0) return;
  char buffer[3];
  const char *text = delimiter_text(other, buffer);
  Rf_warning("read 1 column; the first rows split evenly on \"%s\": use delim = \"%s\"?", text,
             text);
}

// Columns left as text whose values would all be numbers with a decimal
// comma, in a file whose ";" delimiter was found: the comma is then most
// likely the decimal mark. Grouping dots are suggested only when needed.
void warn_about_decimal_comma(const FirstPass *pass) {
  int64_t *columns = (int64_t *)R_alloc((size_t)pass->ncol + 1, sizeof(int64_t));
  int64_t count = 0;
  bool grouped = false;
  for (int64_t j = 0; j < pass->ncol; j++) {
    const DecimalCommaGuess &guess = pass->comma_guesses[j];
    if (pass->types[j] != TOLVAR_CHARACTER || pass->inference[j].unseen ||
        !(guess.plain || guess.grouped))
      continue;
    columns[count++] = j;
    grouped = grouped || !guess.plain;
  }
  if (count > 0) suggest_decimal_comma(pass->names, columns, count, grouped);
}

// Looking at the first records with other delimiters parses the input
// again from its start, which only text and regular files allow.
bool can_read_again(const ReadInput *input) {
  struct stat status;
  const char *path = input->open_path != nullptr ? input->open_path : input->path;
  return path == nullptr || (stat(path, &status) == 0 && S_ISREG(status.st_mode));
}

}  // namespace

SEXP read_csv_body(void *data) {
  ReadRequest *request = (ReadRequest *)data;
  ReadOptions *options = &request->options;
  if (options->delimiter == 0)
    options->delimiter =
        can_read_again(&request->input) ? detect_delimiter(options, &request->input) : ',';
  if (options->delimiter != ';') options->suggest_decimal_comma = 0;

  PROTECT_INDEX names_slot;
  PROTECT_WITH_INDEX(R_NilValue, &names_slot);
  FirstPass pass;
  first_pass_start(&pass, names_slot);

  // A read-once input (a pipe, compressed data) keeps what the first pass
  // reads, for the second pass; compressed data is checked whole through
  // that copy before it is parsed, for a sniff too.
  request->input.spool_next_pass = true;
  open_parser(&request->input, options);
  start_pass_progress(&request->input, "Checking CSV", -1);
  check_whole_input(&request->input);
  run_first_pass(options, &request->input, &pass);
  close_input(&request->input);
  if (options->suggest_delimiter && pass.ncol == 1 && can_read_again(&request->input))
    suggest_delimiter(request);
  if (pass.comma_guesses != nullptr) warn_about_decimal_comma(&pass);

  SEXP result;
  if (options->sniff)
    result = make_sniff_result(pass.effective_header, pass.ncol, pass.data_rows, pass.names,
                               pass.types, options->report_delimiter ? options->delimiter : 0);
  else if (pass.ncol == 0)  // nothing but blank rows, or nothing at all
    result = make_empty_data_frame();
  else
    result = read_data_frame(request, &pass);
  release_input(&request->input);
  UNPROTECT(1);
  return result;
}

void cleanup_request(void *data, Rboolean jump) {
  (void)jump;
  release_input(&((ReadRequest *)data)->input);
}
