#!/usr/bin/env bash
# Runs the table dumps of the builds given (the product's first) under Wine and fails unless each
# prints exactly what the product's prints.
set -uo pipefail
run="$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-run.sh"
product="${1:?dump built with the product objects}"
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$run" "$product" >"$out/product.txt" </dev/null || { echo "compare_tables: $product failed" >&2; exit 1; }
lines=$(grep -c digest= "$out/product.txt")
[ "$lines" -gt 0 ] || { echo "compare_tables: $product printed no digest" >&2; exit 1; }
failed=0
for exe in "$@"; do
  name=$(basename "$exe" .exe)
  "$run" "$exe" >"$out/$name.txt" </dev/null || { echo "compare_tables: $exe failed" >&2; failed=1; continue; }
  if diff "$out/product.txt" "$out/$name.txt" >"$out/$name.diff"; then
    echo "compare_tables: $name prints the same $lines digests as the product build"
  else
    echo "compare_tables: $name differs from the product build:" >&2
    cat "$out/$name.diff" >&2
    failed=1
  fi
done
exit $failed
