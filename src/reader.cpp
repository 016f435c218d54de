// The reader's flow: the first pass settles the shape and the types, and
// either the sniff list reports them or the second pass fills the columns
// of the data frame. Each pass has a parser of its own over the input,
// opened and closed here; an error or an interrupt in between unwinds
// through cleanup_request, which closes whatever is still open.
#include "reader.h"

#include "read_request.h"
#include "reader_input.h"
#include "reader_pass1.h"
#include "reader_pass2.h"
#include "reader_results.h"

namespace {

SEXP read_data_frame(ReadRequest *request, const FirstPass *pass) {
  ColumnSinks sinks;
  SEXP columns = PROTECT(allocate_columns(pass, &sinks));
  open_parser(&request->input, request->options.delimiter);
  start_pass_progress(&request->input, "Reading CSV", pass->data_rows);
  fill_columns(&request->options, &request->input, pass, &sinks);
  close_input(&request->input);
  make_data_frame(columns, pass->names, pass->data_rows);
  UNPROTECT(1);
  return columns;
}

}  // namespace

SEXP read_csv_body(void *data) {
  ReadRequest *request = (ReadRequest *)data;
  PROTECT_INDEX names_slot;
  PROTECT_WITH_INDEX(R_NilValue, &names_slot);
  FirstPass pass;
  first_pass_start(&pass, names_slot);

  open_parser(&request->input, request->options.delimiter);
  start_pass_progress(&request->input, "Checking CSV", -1);
  run_first_pass(&request->options, &request->input, &pass);
  close_input(&request->input);

  SEXP result;
  if (request->options.sniff)
    result = make_sniff_result(pass.effective_header, pass.ncol, pass.data_rows, pass.names,
                               pass.types);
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
