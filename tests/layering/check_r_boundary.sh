#!/bin/sh
# Only src/r/ talks to R: no other folder of src/ includes a header of R
# (or of cli, an R package) or names an R function or type, and no file
# outside src/r/ includes one of src/r/. The reader's core must run on
# threads that may never call R. Prints every offending line and fails.
cd "$(dirname "$0")/../../src" || exit 2
status=0
r_headers='#[[:space:]]*include[[:space:]]*[<"](R\.h|Rinternals\.h|Rdefines\.h|Rmath\.h|Rembedded\.h|Rinterface\.h|Rversion\.h|R_ext/[^>"]*|cli/[^>"]*)[>"]'
r_names='\b(SEXP|Rf_[A-Za-z_]+|R_alloc|R_CheckUserInterrupt|R_NilValue|Riconv[A-Za-z_]*|R_strtod|PROTECT|UNPROTECT)\b'
for file in $(find . -path ./r -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print); do
  if grep -nE "$r_headers" "$file" | sed "s|^|src/${file#./}:|" | grep .; then status=1; fi
  if grep -nE "$r_names" "$file" | grep -vE '^[0-9]+:[[:space:]]*//' | sed "s|^|src/${file#./}:|" | grep .; then status=1; fi
  if grep -nE '#[[:space:]]*include[[:space:]]*"r/' "$file" | sed "s|^|src/${file#./}:|" | grep .; then status=1; fi
done
if [ "$status" -ne 0 ]; then
  echo "R is reached outside src/r/ (lines above): move the R call behind src/r/" >&2
else
  echo "R boundary: only src/r/ includes or calls R"
fi
exit "$status"
