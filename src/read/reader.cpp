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
#include "r/reader_results.h"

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
  SEXP columns = PROTECT(allocate_columns(pass, &sinks));
  open_parser(&request->input, &request->options);
  start_pass_progress(&request->input, "Reading CSV", pass->data_rows);
  fill_columns(&request->options, &request->input, pass, &sinks);
  close_input(&request->input);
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
