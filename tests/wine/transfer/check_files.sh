#!/usr/bin/env bash
# Reads the files that wine_transfer leaves in the prefix (C:\windows\temp\orbalux_files) with
# independent readers: tiffinfo and tiffdump for TIFF, ImageMagick's identify for every file.
# Any warning or error of a reader fails the check.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/wine-env.sh"
dir="$WINEPREFIX/drive_c/windows/temp/orbalux_files"
shopt -s nullglob
files=("$dir"/*.tif "$dir"/*.bmp)
expected=10
if ((${#files[@]} < expected)); then
  echo "check_files: ${#files[@]} files in $dir, expected $expected (run wine_transfer first)" >&2
  exit 1
fi
failed=0
complain() { echo "check_files: $1: $2" >&2; failed=1; }
for f in "${files[@]}"; do
  name=$(basename "$f")
  if [[ $f == *.tif ]]; then
    out=$(tiffinfo -D "$f" 2>&1) || complain "$name" "tiffinfo failed"
    grep -qiE 'warning|error|unknown' <<<"$out" && complain "$name" "tiffinfo: $(grep -iE 'warning|error|unknown' <<<"$out" | head -3)"
    out=$(tiffdump "$f" 2>&1) || complain "$name" "tiffdump failed"
    grep -qiE 'warning|error' <<<"$out" && complain "$name" "tiffdump: $(grep -iE 'warning|error' <<<"$out" | head -3)"
  fi
  out=$(identify -regard-warnings "$f" 2>&1) || complain "$name" "identify: $out"
  echo "$out"
done
exit $failed
