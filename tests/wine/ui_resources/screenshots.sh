#!/usr/bin/env bash
# Screenshots for a person to look at: wine_ui_resources shows the scanner window in English, German
# and Chinese and holds it on screen while ImageMagick's import takes the display. The PNG files
# land in build/win/screenshots (not in git); the check is only that each was written.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/wine-env.sh"
bin="${1:?bin folder}"
out="$(cd "$bin/.." && pwd)/screenshots"
mkdir -p "$out"
rm -f "$out"/scanner_*.ready "$out"/scanner_*.done "$out"/scanner_*.png

(cd "$bin" && ORBALUX_SCREENSHOTS="$(winepath -w "$out")" \
  wine wine_ui_resources.exe --gtest_filter=ScannerOnScreen.*) &
program=$!

failed=0
for name in scanner_en scanner_de scanner_zh; do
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
rm -f "$out"/scanner_*.ready "$out"/scanner_*.done
exit "$failed"
