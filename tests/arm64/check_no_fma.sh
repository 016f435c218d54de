#!/usr/bin/env bash
# The decimal conversion, compiled for 64-bit ARM by GCC and by clang with
# contraction asked for on the command line (GCC's default there), must
# hold no fused multiply-add: one would round a product and a sum once
# instead of twice and give other bits than R's converter. A plain a*b+c
# compiled the same way must hold one, or the check could not see them.
#
#   check_no_fma.sh OUTDIR
set -euo pipefail

out=$1
src=$(cd "$(dirname "$0")/../../src" && pwd)
r_include=$(R RHOME)/include
[ -d "$r_include" ] || r_include=/usr/share/R/include
mkdir -p "$out"

compilers=("aarch64-linux-gnu-g++")
if command -v clang++-14 >/dev/null 2>&1; then compilers+=("clang++-14 --target=aarch64-linux-gnu"); fi

fused='\bf(n)?m(add|sub)\b'
printf 'double fused(double a, double b, double c) { return a * b + c; }\n' > "$out/fused.cpp"

status=0
for compiler in "${compilers[@]}"; do
  name=${compiler%% *}
  $compiler -std=c++17 -O2 -ffp-contract=fast -c "$out/fused.cpp" -o "$out/fused-$name.o"
  if ! aarch64-linux-gnu-objdump -d "$out/fused-$name.o" | grep -Eq "$fused"; then
    echo "$name: a*b+c gave no fused instruction: the check cannot see them" >&2
    status=1
  fi
  for source in numeric/decimal numeric/numeric_init; do
    base=$(basename "$source")
    $compiler -std=c++17 -O2 -ffp-contract=fast -fPIC -I"$src/../inst/include" -I"$src" -I"$r_include" -c "$src/$source.cpp" \
      -o "$out/$base-$name.o"
    if aarch64-linux-gnu-objdump -d "$out/$base-$name.o" | grep -E "$fused"; then
      echo "$name: $source.cpp holds fused multiply-adds" >&2
      status=1
    else
      echo "$name: $source.cpp holds no fused multiply-add"
    fi
  done
done
exit $status
