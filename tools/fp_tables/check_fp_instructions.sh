#!/usr/bin/env bash
# The built modules' floating point on SSE registers: every function whose code rounds, converts
# or compares floating-point values in SSE registers (the compiler's vectorised loops; scalar
# floating point is on the x87 unit) must be one whose results the table dump compares with a
# build without SSE. Moves, shuffles and bitwise operations of the integer kernels do not count.
set -uo pipefail
# Compared by fp_tables_dump.cpp (GCC truncates a floating-point value to an integer with an SSE
# instruction once SSE2 is on, after storing the x87 value at its type's precision).
allowed='^(\(anonymous namespace\)::FillChannel|BuildToneCurve|CurveEntryByte|LayoutToWindow|MinimumFrameSize|OutputCurveByte|OutputCurveTables|ToneOfCapability|WidenToneTable)\('
failed=0
for module in "$@"; do
  listing=$(i686-w64-mingw32-objdump -d --no-show-raw-insn -C "$module") || { echo "check_fp_instructions: cannot read $module" >&2; exit 1; }
  functions=$(awk '
    /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); next }
    $2 ~ /^(add|sub|mul|div|sqrt|min|max|rcp|rsqrt|hadd|hsub|addsub|dp|round)(ps|pd|ss|sd)$/ ||
    $2 ~ /^cvt/ || $2 ~ /^(u?comis[sd]|cmp[a-z]*(ps|pd|ss|sd))$/ { print name }' <<<"$listing" | sort -u)
  while IFS= read -r f; do
    # Labels of data that objdump disassembles are not functions.
    [ -n "$f" ] && [ "${f:0:1}" != "." ] || continue
    if [[ "$f" =~ $allowed ]]; then
      echo "check_fp_instructions: $(basename "$module"): $f (compared by the table dump)"
    else
      echo "check_fp_instructions: $(basename "$module"): $f computes floating point in SSE registers, which no test compares with the x87 build" >&2
      failed=1
    fi
  done <<<"$functions"
done
exit $failed
