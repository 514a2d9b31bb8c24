#!/usr/bin/env bash
# Timed end-to-end transfers (a benchmark, run by hand; not a test): builds the Windows
# binaries in build/bench-win, starts a Wine session of its own (prefix build/wineprefix-bench,
# display :89), installs the data source and the simulated scanner, and runs orbalux-bench on
# whole-bed (8.5 x 14 in) 600-dpi scans from the simulator at unlimited rate: colour by memory
# and by native transfer, then grey by both (leave grey out with --no-grey).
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
status=0
for mode in "${modes[@]}"; do
  for mech in memory native; do
    wine orbalux-bench.exe --mech "$mech" --mode "$mode" --res 600 --frame 0,0,8.5,14 >"$out" 2>&1 </dev/null || status=1
    grep -v '^RESULT|' "$out" || true
    line=$(grep '^RESULT|' "$out" || true)
    if [ -n "$line" ]; then results+=("$line"); fi
  done
done
echo
echo "| transfer | image bytes | wall ms | MB/s | data source | simulator | bench host |"
echo "|---|---|---|---|---|---|---|"
for r in "${results[@]}"; do
  IFS='|' read -r _ mech mode dpi bytes ms rate ds sim hostshare <<<"$r"
  echo "| $mode $mech, $dpi dpi | $bytes | $ms | $rate | $ds % | $sim % | $hostshare % |"
done
exit "$status"
