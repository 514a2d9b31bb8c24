#!/usr/bin/env bash
# Timed end-to-end transfers (a benchmark, run by hand; not a test): builds the Windows
# binaries in build/bench-win, starts a Wine session of its own (prefix build/wineprefix-bench,
# display :89), installs the data source, the preview module and the simulated scanner, and runs orbalux-bench on
# whole-bed (8.5 x 14 in) 600-dpi scans from the simulator at unlimited rate: colour by memory,
# native and file (TIFF) transfer, then grey by the same three (leave grey out with --no-grey).
# Each prints the data source's own time against one memcpy of the delivered bytes measured in
# the same run, with its time split by stage. Then the memory peak: colour memory, native and
# file transfers of a 1-inch strip of the bed (8.5 x 1 in) beside the whole-bed ones, and a
# spooled memory transfer (Invert) of both sizes. Then the
# paced case: grey and line art at 100 dpi by memory transfer, 8.5 x 2 in, where the plan waits on
# every line; it prints the pacing time the plan gives beside the measured transfer time.
# Opening and closing the source are not in the timing (the open waits for the watch program).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
modes=(colour grey)
case "${1:-}" in
  "") ;;
  --no-grey) modes=(colour) ;;
  *) echo "usage: $0 [--no-grey]" >&2; exit 2 ;;
esac
BUILD=build/bench-win
export WINEPREFIX="$ROOT/build/wineprefix-bench" DISPLAY=:89
build_windows "$BUILD"
wine_session "$BUILD"
# Wine's helper processes may keep a pipe open, so each run's output goes through a file.
out="$ROOT/$BUILD/bench-run.txt"
cd "$BUILD/bin"
results=()
ratios=()
memory=()
paced=()
status=0
# One run of the bench with the given options; its RESULT, RATIO, MEMORY and PACED lines are kept.
bench() {
  wine orbalux-bench.exe "$@" >"$out" 2>&1 </dev/null || status=1
  grep -v -e '^RESULT|' -e '^RATIO|' -e '^MEMORY|' -e '^PACED|' "$out" || true
  local line
  line=$(grep '^RESULT|' "$out" || true)
  if [ -n "$line" ]; then results+=("$line"); fi
  line=$(grep '^RATIO|' "$out" || true)
  if [ -n "$line" ]; then ratios+=("$line"); fi
  line=$(grep '^MEMORY|' "$out" || true)
  if [ -n "$line" ]; then memory+=("$line"); fi
  line=$(grep '^PACED|' "$out" || true)
  if [ -n "$line" ]; then paced+=("$line"); fi
}
for mode in "${modes[@]}"; do
  for mech in memory native file; do
    bench --mech "$mech" --mode "$mode" --res 600 --frame 0,0,8.5,14
  done
done
for mech in memory native file; do
  bench --mech "$mech" --mode colour --res 600 --frame 0,0,8.5,1
done
# A spooled memory transfer (Invert: the whole image goes through the spool file first).
for frame in 0,0,8.5,1 0,0,8.5,14; do
  bench --mech memory --mode colour --res 600 --frame "$frame" --filter 1
done
for mode in grey lineart; do
  bench --mech memory --mode "$mode" --res 100 --frame 0,0,8.5,2
done
# table HEADER SEPARATOR AWK-ROW LINES...: a Markdown table of the kept lines, one row each
# (the row program sees the line's |-separated fields as $1 ...).
table() {
  local header=$1 separator=$2 row=$3
  shift 3
  echo
  echo "$header"
  echo "$separator"
  [ $# -gt 0 ] || return 0
  printf '%s\n' "$@" | awk -F'|' "{ $row }"
}
table "| transfer | image bytes | wall ms | MB/s | data source | simulator | bench host |" "|---|---|---|---|---|---|---|" \
  'printf "| %s %s, %s dpi | %s | %s | %s | %s %% | %s %% | %s %% |\n", $3, $2, $4, $5, $6, $7, $8, $9, $10' \
  "${results[@]}"
table "| transfer | delivered bytes | data source ms | its waits ms | less the waits ms | memcpy ms | x memcpy | less files and messages too ms | x memcpy | memcpy into a new block ms | x that |" \
  "|---|---|---|---|---|---|---|---|---|---|---|" \
  'printf "| %s %s, %s dpi | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", $3, $2, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14' \
  "${ratios[@]}"
table "| transfer | frame (in) | peak working set MB before / after | peak pagefile MB before / after |" "|---|---|---|---|" \
  'printf "| %s %s, %s dpi | %s | %s / %s | %s / %s |\n", $3, $2, $4, $5, $6, $7, $8, $9' "${memory[@]}"
table "| paced transfer | paced lines | wait ms | expected ms | measured ms | ms a line |" "|---|---|---|---|---|---|" \
  'printf "| %s %s, %s dpi | %s | %s | %s | %s | %.2f |\n", $3, $2, $4, $5, $6, $7, $8, $8 / $5' "${paced[@]}"
exit "$status"
