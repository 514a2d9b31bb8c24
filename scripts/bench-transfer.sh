#!/usr/bin/env bash
# Timed end-to-end transfers (a benchmark, run by hand; not a test): builds the Windows
# binaries in build/bench-win, starts a Wine session of its own (prefix build/wineprefix-bench,
# display :89), installs the data source, the preview module and the simulated scanner, and runs orbalux-bench on
# whole-bed (8.5 x 14 in) 600-dpi scans from the simulator at unlimited rate: colour by memory
# and by native transfer, then grey by both (leave grey out with --no-grey). Then the paced
# case: grey and line art at 100 dpi by memory transfer, 8.5 x 2 in, where the plan waits on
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
paced=()
status=0
# One run of the bench with the given options; its RESULT and PACED lines are kept.
bench() {
  wine orbalux-bench.exe "$@" >"$out" 2>&1 </dev/null || status=1
  grep -v -e '^RESULT|' -e '^PACED|' "$out" || true
  local line
  line=$(grep '^RESULT|' "$out" || true)
  if [ -n "$line" ]; then results+=("$line"); fi
  line=$(grep '^PACED|' "$out" || true)
  if [ -n "$line" ]; then paced+=("$line"); fi
}
for mode in "${modes[@]}"; do
  for mech in memory native; do
    bench --mech "$mech" --mode "$mode" --res 600 --frame 0,0,8.5,14
  done
done
for mode in grey lineart; do
  bench --mech memory --mode "$mode" --res 100 --frame 0,0,8.5,2
done
echo
echo "| transfer | image bytes | wall ms | MB/s | data source | simulator | bench host |"
echo "|---|---|---|---|---|---|---|"
for r in "${results[@]}"; do
  IFS='|' read -r _ mech mode dpi bytes ms rate ds sim hostshare <<<"$r"
  echo "| $mode $mech, $dpi dpi | $bytes | $ms | $rate | $ds % | $sim % | $hostshare % |"
done
echo
echo "| paced transfer | paced lines | wait ms | expected ms | measured ms | ms a line |"
echo "|---|---|---|---|---|---|"
for r in "${paced[@]}"; do
  IFS='|' read -r _ mech mode dpi lines wait expected measured <<<"$r"
  perline=$(awk -v m="$measured" -v n="$lines" 'BEGIN { printf "%.2f", m / n }')
  echo "| $mode $mech, $dpi dpi | $lines | $wait | $expected | $measured | $perline |"
done
exit "$status"
