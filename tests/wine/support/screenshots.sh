#!/usr/bin/env bash
# Screenshots for a person to look at: a test program shows windows one after the other and holds
# each on screen, announced by "<name>.ready", while ImageMagick's import takes the display; the
# script answers with "<name>.done". The PNG files land in build/win/screenshots (not in git);
# the check is only that each was written.
# Usage: screenshots.sh BIN_FOLDER PROGRAM GTEST_FILTER NAME...
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/wine-env.sh"
bin="${1:?bin folder}"
program_exe="${2:?test program}"
filter="${3:?test filter}"
shift 3
out="$(cd "$bin/.." && pwd)/screenshots"
mkdir -p "$out"
for name in "$@"; do rm -f "$out/$name.ready" "$out/$name.done" "$out/$name.png"; done

(cd "$bin" && ORBALUX_SCREENSHOTS="$(winepath -w "$out")" wine "$program_exe" --gtest_filter="$filter") &
program=$!

failed=0
for name in "$@"; do
  for _ in $(seq 300); do [ -f "$out/$name.ready" ] && break; sleep 0.1; done
  if [ ! -f "$out/$name.ready" ]; then
    echo "screenshots: $name never appeared" >&2
    failed=1
    break
  fi
  sleep 0.5   # the window paints itself after it is announced
  import -display "$DISPLAY" -window root "$out/$name.png" 2>/dev/null || true
  touch "$out/$name.done"
  if [ -s "$out/$name.png" ]; then echo "screenshots: $out/$name.png"; else echo "screenshots: $name not written" >&2; failed=1; fi
done
wait "$program" || failed=1
for name in "$@"; do rm -f "$out/$name.ready" "$out/$name.done"; done
exit "$failed"
