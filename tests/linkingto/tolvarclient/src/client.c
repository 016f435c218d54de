/* Calls into tolvar through the table of C callables only: this package
 * links against no tolvar symbol, so every call below proves that the
 * function was registered and that its pointer has the right type. */
#include <string.h>

#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include <tolvar_callables.h>

/* fread-like reading from an R string held in memory. */
typedef struct text_input {
  /* Borrowed, not owned: C_parse_rows points it at the translated string, which has to stay valid
     until the parser is deleted. */
  const char *bytes;
  size_t len;
  /* Stays at or below len, so the subtraction in text_read cannot wrap around. */
  size_t pos;
} text_input;

/* Like fread, this returns whole items, not bytes, and 0 at the end. With 10 bytes left, size 4
   and count 5, wanted is 20, n becomes 10 and then 8, and the result is 2; the 2 odd bytes stay
   unread. */
static size_t text_read(void *dest, size_t size, size_t count, void *stream) {
  text_input *input = (text_input *)stream;
  size_t available = input->len - input->pos;
  size_t wanted = size * count;
  size_t n = wanted < available ? wanted : available;
  /* Has to come before the remainder and the division, which a size of zero would break. */
  if (size == 0) return 0;
  n -= n % size;
  memcpy(dest, input->bytes + input->pos, n);
  input->pos += n;
  return n / size;
}

typedef struct parse_job {
  const tolvar_callables *api;
  vex_csv_parser *parser;
} parse_job;

/* Copies the parser's current row into a new character vector. The vector comes back unprotected,
   so the caller must make it reachable before R allocates again. */
static SEXP row_cells(const tolvar_callables *api, vex_csv_parser *parser) {
  uint64_t count = api->vex_cell_count(parser);
  SEXP row = PROTECT(Rf_allocVector(STRSXP, (R_xlen_t)count));
  for (uint64_t i = 0; i < count; i++) {
    vex_cell_info cell = api->vex_get_cell(parser, i);
    SET_STRING_ELT(row, (R_xlen_t)i,
                   Rf_mkCharLenCE((const char *)cell.str, (int)cell.len, CE_UTF8));
  }
  UNPROTECT(1);
  return row;
}

/* Pulls every row; runs under R_UnwindProtect, since an R allocation may
 * fail while the parser is open. */
static SEXP pull_rows(void *data) {
  parse_job *job = (parse_job *)data;
  R_xlen_t n = 0;
  PROTECT_INDEX index;
  SEXP rows = Rf_allocVector(VECSXP, 8);
  PROTECT_WITH_INDEX(rows, &index);
  vex_parse_status status;
  while ((status = job->api->vex_next_row(job->parser)) == VEX_PARSE_ROW_PULLED) {
    /* A full list doubles, 8 to 16 to 32. The copy takes over the same protection slot, so the
       single UNPROTECT below stays balanced however often the list grows. */
    if (n == XLENGTH(rows)) REPROTECT(rows = Rf_xlengthgets(rows, 2 * n), index);
    SET_VECTOR_ELT(rows, n++, row_cells(job->api, job->parser));
  }
  /* The jump out of here needs no cleanup of its own, since R_UnwindProtect runs release_parser on
     it. Rows already pulled are dropped. */
  if (status != VEX_PARSE_NO_MORE_ROWS)
    Rf_error("CSV parse failed: %s", job->api->vex_parse_status_desc(status));
  /* Cuts off the unused slots; input without rows gives an empty list. */
  rows = Rf_xlengthgets(rows, n);
  UNPROTECT(1);
  return rows;
}

/* R_UnwindProtect calls this after a normal return as well as on a jump, so the parser is freed
   here and nowhere else. */
static void release_parser(void *data, Rboolean jump) {
  (void)jump;
  parse_job *job = (parse_job *)data;
  if (job->parser != NULL) {
    job->api->vex_finish(job->parser);
    job->api->vex_delete(job->parser);
    job->parser = NULL;
  }
}

static SEXP C_parse_rows(SEXP text, SEXP delim) {
  if (!Rf_isString(text) || XLENGTH(text) != 1 || STRING_ELT(text, 0) == NA_STRING)
    Rf_error("'text' must be a single string");
  /* LENGTH counts bytes, so one character of two UTF-8 bytes is refused, and so is NA, whose
     string is two bytes long. */
  if (!Rf_isString(delim) || XLENGTH(delim) != 1 || LENGTH(STRING_ELT(delim, 0)) != 1)
    Rf_error("'delim' must be a single byte");
  text_input input;
  input.bytes = Rf_translateCharUTF8(STRING_ELT(text, 0));
  input.len = strlen(input.bytes);
  input.pos = 0;

  parse_job job;
  job.api = tolvar_get_callables();
  vex_options options;
  memset(&options, 0, sizeof options);
  options.read = text_read;
  /* The parser keeps reading from this stack variable, so it has to be gone before this function
     returns. */
  options.input = &input;
  options.delimiter = (unsigned char)CHAR(STRING_ELT(delim, 0))[0];
  job.parser = job.api->vex_new(&options);
  if (job.parser == NULL) Rf_error("Cannot create CSV parser");

  SEXP token = PROTECT(R_MakeUnwindCont());
  SEXP rows = R_UnwindProtect(pull_rows, &job, release_parser, &job, token);
  UNPROTECT(1);
  return rows;
}

static SEXP C_as_double(SEXP x) {
  if (!Rf_isString(x)) Rf_error("'x' must be a character vector");
  const tolvar_callables *api = tolvar_get_callables();
  R_xlen_t n = XLENGTH(x);
  SEXP result = PROTECT(Rf_allocVector(REALSXP, n));
  for (R_xlen_t i = 0; i < n; i++) {
    SEXP s = STRING_ELT(x, i);
    const char *text = CHAR(s);
    size_t len = (size_t)LENGTH(s);
    /* NA is told by its pointer, not its text: the ordinary string "NA" is another object and does
       go to the parser. */
    int is_double = s != NA_STRING && api->tolvar_is_double(text, len);
    REAL(result)[i] = is_double ? api->tolvar_as_double(text, len) : NA_REAL;
  }
  UNPROTECT(1);
  return result;
}

/* NA and the text "NA" leave the state untouched, so a vector of nothing else gives the result of
   a freshly initialised state. */
static SEXP C_infer_type(SEXP x) {
  if (!Rf_isString(x)) Rf_error("'x' must be a character vector");
  const tolvar_callables *api = tolvar_get_callables();
  const char *na_strings[] = {"NA"};
  uint64_t na_lengths[] = {2};
  tolvar_na_set na = {na_strings, na_lengths, 1};
  tolvar_infer state;
  api->tolvar_infer_init(&state);
  for (R_xlen_t i = 0; i < XLENGTH(x); i++) {
    SEXP s = STRING_ELT(x, i);
    size_t len = (size_t)LENGTH(s);
    if (s == NA_STRING || api->tolvar_is_na(&na, CHAR(s), len)) continue;
    api->tolvar_infer_update(&state, CHAR(s), len);
  }
  return Rf_ScalarInteger(api->tolvar_infer_result(&state));
}

/* The names come from expanding TOLVAR_CALLABLES with a macro that turns each name into a string,
   so they follow the header's list by themselves. */
static SEXP C_callable_names(void) {
  static const char *const names[] = {
#define CALLABLE_NAME(result, name, parameters) #name,
      TOLVAR_CALLABLES(CALLABLE_NAME)
#undef CALLABLE_NAME
  };
  const int count = (int)(sizeof names / sizeof names[0]);
  tolvar_get_callables(); /* raises an R error for any name not registered */
  SEXP result = PROTECT(Rf_allocVector(STRSXP, count));
  for (int i = 0; i < count; i++) SET_STRING_ELT(result, i, Rf_mkChar(names[i]));
  UNPROTECT(1);
  return result;
}

static SEXP C_parser_version(void) {
  return Rf_mkString(tolvar_get_callables()->vex_lib_version());
}

/* The number is the argument count that R checks at each .Call; the null entry ends the table. */
static const R_CallMethodDef call_routines[] = {
    {"C_parse_rows", (DL_FUNC)(void (*)(void))C_parse_rows, 2},
    {"C_as_double", (DL_FUNC)(void (*)(void))C_as_double, 1},
    {"C_infer_type", (DL_FUNC)(void (*)(void))C_infer_type, 1},
    {"C_callable_names", (DL_FUNC)(void (*)(void))C_callable_names, 0},
    {"C_parser_version", (DL_FUNC)(void (*)(void))C_parser_version, 0},
    {NULL, NULL, 0},
};

void R_init_tolvarclient(DllInfo *dll) {
  R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
  /* Turns off the lookup of symbols by name, so only the routines in the table can be called. */
  R_useDynamicSymbols(dll, FALSE);
  R_forceSymbols(dll, TRUE);
}
