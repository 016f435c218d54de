/*
 * Column type inference: one state per column, fed every non-NA cell of the
 * column; afterwards the state names the narrowest type that fits every
 * cell fed: logical, then integer, then double, else character.
 */
#ifndef TOLVAR_INFER_H
#define TOLVAR_INFER_H

#include <stddef.h>
#include <stdint.h>

#include "tolvar_api.h"

TOLVAR_BEGIN_DECLS

/* Column type codes. Any other code is treated as character. */
enum { TOLVAR_LOGICAL = 0, TOLVAR_INTEGER = 1, TOLVAR_DOUBLE = 2, TOLVAR_CHARACTER = 3 };

/* Per-column inference state. Each flag is 0 or 1 and only ever falls
 * from 1 to 0 after tolvar_infer_init. */
typedef struct tolvar_infer {
  int32_t logical_ok; /* every cell fed so far was a logical text */
  int32_t integer_ok; /* every cell fed so far was an integer in range */
  int32_t double_ok;  /* every cell fed so far had double syntax */
  int32_t unseen;     /* no cell has been fed yet */
} tolvar_infer;

/* Sets all four flags. */
TOLVAR_API void tolvar_infer_init(tolvar_infer *state);

/* Feeds one non-NA cell. Returns 1 if the cell fits a type that was still
 * possible, 0 once the column is certain to be character (the caller then
 * byte-checks the cell, since it will be kept as text). */
TOLVAR_API int tolvar_infer_update(tolvar_infer *state, const char *text, size_t len);

/* The column's type code: character when no cell was fed. */
TOLVAR_API int tolvar_infer_result(const tolvar_infer *state);

/* 1 if the text is a valid value of the given type; 0 for character (and
 * unknown codes), telling the caller the cell is kept as text. */
TOLVAR_API int tolvar_accepts(int type, const char *text, size_t len);

TOLVAR_END_DECLS

#endif /* TOLVAR_INFER_H */
