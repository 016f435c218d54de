/*
 * tolvar_callables: the parser (vex_) and cell (tolvar_) functions for other
 * R packages, reached the way R packages share native code.
 *
 * tolvar registers every function below with R_RegisterCCallable when it is
 * loaded. A package that wants them declares
 *
 *   LinkingTo: tolvar
 *   Imports: tolvar
 *
 * in its DESCRIPTION (and imports from tolvar in its NAMESPACE, so that
 * tolvar is loaded first), includes this header, and calls the functions
 * through the table:
 *
 *   const tolvar_callables *api = tolvar_get_callables();
 *   vex_csv_parser *parser = api->vex_new(&options);
 *
 * The first call looks every function up with R_GetCCallable; later calls
 * return the same table. Call it from R's main thread, like everything else
 * in R. The types, constants and documentation of each function are those
 * of vex.h and tolvar.h, which this header includes.
 */
#ifndef TOLVAR_CALLABLES_H
#define TOLVAR_CALLABLES_H

#include <R_ext/Rdynload.h>

#include "tolvar.h"
#include "vex.h"

/* Every exported function as X(result type, name, parameter list). tolvar
 * registers exactly these and checks each entry against its declaration, so
 * a new exported function is one line here. Left unformatted: a formatter
 * cannot tell the pointer parameters inside the macro from products. */
/* clang-format off */
#define TOLVAR_CALLABLES(X)                                                                  \
  /* Cell classification and inference (classify.h, infer.h). */                             \
  X(int, tolvar_is_na, (const tolvar_na_set *na, const char *text, size_t len))              \
  X(int64_t, tolvar_find_nul, (const char *text, size_t len))                                \
  X(int, tolvar_valid_utf8, (const char *text, size_t len))                                  \
  X(int, tolvar_check_bytes, (const char *text, size_t len))                                 \
  X(int, tolvar_is_logical, (const char *text, size_t len))                                  \
  X(int, tolvar_as_logical, (const char *text, size_t len))                                  \
  X(int, tolvar_is_integer, (const char *text, size_t len, int32_t *value))                  \
  X(int, tolvar_is_double, (const char *text, size_t len))                                   \
  X(void, tolvar_infer_init, (tolvar_infer *state))                                          \
  X(int, tolvar_infer_update, (tolvar_infer *state, const char *text, size_t len))           \
  X(int, tolvar_infer_result, (const tolvar_infer *state))                                   \
  X(int, tolvar_accepts, (int type, const char *text, size_t len))                           \
  /* Dates, date-times and 64-bit integers (datetime.h, integer64.h). */                     \
  X(int, tolvar_is_date, (const char *text, size_t len, double *days))                       \
  X(int, tolvar_is_datetime, (const char *text, size_t len, double *seconds))                \
  X(int, tolvar_is_integer64, (const char *text, size_t len, int64_t *value))                \
  /* Decimal conversion (decimal.h, numeric_init.h). */                                      \
  X(double, tolvar_as_double, (const char *text, size_t len))                                \
  X(void, tolvar_numeric_init, (void))                                                       \
  /* Parser lifecycle, status texts and setters (vex.h). */                                  \
  X(vex_csv_parser *, vex_new, (vex_options *options))                                       \
  X(vex_parse_status, vex_delete, (vex_csv_parser *parser))                                  \
  X(void, vex_abort, (vex_csv_parser *parser))                                               \
  X(const char *, vex_parse_status_desc, (vex_parse_status status))                          \
  X(const char *, vex_lib_version, (void))                                                   \
  X(void, vex_set_row_handler, (vex_csv_parser *parser, vex_row_handler_fn row_handler))     \
  X(void, vex_set_context, (vex_csv_parser *parser, void *context))                          \
  X(void, vex_set_read, (vex_csv_parser *parser, vex_read_fn read))                          \
  X(void, vex_set_input, (vex_csv_parser *parser, void *stream))                             \
  X(void, vex_set_skip_cells, (vex_csv_parser *parser, int32_t flag))                        \
  X(vex_parse_status, vex_set_scan_filter,                                                   \
    (vex_csv_parser *parser, vex_scan_filter_fn filter, void *context))                      \
  X(vex_parse_status, vex_set_column_filter,                                                 \
    (vex_csv_parser *parser, const uint32_t *indexes, uint32_t count))                       \
  X(vex_parse_status, vex_set_fixed_offsets,                                                 \
    (vex_csv_parser *parser, uint64_t count, const uint64_t *offsets))                       \
  /* Driving the parse (vex.h). */                                                           \
  X(vex_parse_status, vex_parse_more, (vex_csv_parser *parser))                              \
  X(vex_parse_status, vex_parse_bytes,                                                       \
    (vex_csv_parser *parser, const unsigned char *bytes, uint64_t len))                      \
  X(vex_parse_status, vex_next_row, (vex_csv_parser *parser))                                \
  X(vex_parse_status, vex_finish, (vex_csv_parser *parser))                                  \
  X(int32_t, vex_peek, (vex_csv_parser *parser))                                             \
  X(uint64_t, vex_scanned_length, (vex_csv_parser *parser))                                  \
  X(uint64_t, vex_cum_scanned_length, (vex_csv_parser *parser))                              \
  /* Cells of the current row (vex.h). */                                                    \
  X(uint64_t, vex_cell_count, (vex_csv_parser *parser))                                      \
  X(vex_cell_info, vex_get_cell, (vex_csv_parser *parser, uint64_t index))                   \
  X(uint64_t, vex_get_cell_len, (vex_csv_parser *parser, uint64_t index))                    \
  X(unsigned char *, vex_get_cell_str, (vex_csv_parser *parser, uint64_t index))             \
  X(int, vex_quoted, (vex_csv_parser *parser))                                               \
  X(int, vex_row_is_blank, (vex_csv_parser *parser))                                         \
  X(uint64_t, vex_row_length_raw_bytes, (vex_csv_parser *parser))                            \
  /* Header joining and malformed UTF-8 (vex.h). */                                          \
  X(void, collate_header_destroy, (vex_header_join **state))                                 \
  X(uint64_t, vex_strencode,                                                                 \
    (unsigned char *text, uint64_t len, unsigned char replacement,                           \
     vex_bad_utf8_report_fn report, void *context))                                          \
  X(uint64_t, vex_strencode_validate,                                                        \
    (const unsigned char *text, uint64_t len, vex_bad_utf8_report_fn report, void *context))  \
  /* Events, trimming after quotes, comma marks, quoting (vex.h). */                         \
  X(uint32_t, vex_events, (const vex_csv_parser *parser))                                    \
  X(void, vex_set_trim_after_quote, (vex_csv_parser *parser, int32_t flag))                  \
  X(void, vex_set_comma_marks, (vex_csv_parser *parser, int32_t flag))                       \
  X(vex_parse_status, vex_set_quote, (vex_csv_parser *parser, int32_t quote))                \
  X(vex_parse_status, vex_set_escape_backslash, (vex_csv_parser *parser, int32_t flag))
/* clang-format on */

/* One pointer per function, named after the function it reaches. */
typedef struct tolvar_callables {
#define TOLVAR_CALLABLE_MEMBER(result, name, parameters) result(*name) parameters;
  TOLVAR_CALLABLES(TOLVAR_CALLABLE_MEMBER)
#undef TOLVAR_CALLABLE_MEMBER
} tolvar_callables;

/* R hands every callable out as a DL_FUNC; the cast goes through the
 * generic function pointer type void (*)(void), which converts to any other
 * function pointer type without a warning. R_GetCCallable raises an R error
 * for a name tolvar did not register. */
static inline const tolvar_callables *tolvar_get_callables(void) {
  static tolvar_callables table;
  static int loaded = 0;
  if (!loaded) {
#define TOLVAR_CALLABLE_LOOKUP(result, name, parameters) \
  table.name = (result(*) parameters)(void (*)(void))R_GetCCallable("tolvar", #name);
    TOLVAR_CALLABLES(TOLVAR_CALLABLE_LOOKUP)
#undef TOLVAR_CALLABLE_LOOKUP
    loaded = 1;
  }
  return &table;
}

#endif /* TOLVAR_CALLABLES_H */
