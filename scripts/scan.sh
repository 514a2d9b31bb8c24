#!/usr/bin/env bash
# The main job: installs what is missing, builds the data source, the preview module and the
# stand-ins, installs them into the project's Wine prefix (prescan.dll beside ORBALUX.ds) and runs
# the command-line host.
# With --ui the host enables the source with its scanner window: on the user's own display when
# there is one, otherwise on the test display, where the window is photographed and closed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
TEST_DISPLAY=:91   # the display the Wine scripts start when none is given
ui=false
for a in "$@"; do [ "$a" = --ui ] && ui=true; done
own_display=false
if $ui && [ -n "${DISPLAY:-}" ] && [ "$DISPLAY" != "$TEST_DISPLAY" ] &&
   [ ! -f "$ROOT/build/.wine-session-${DISPLAY#:}/xvfb.pid" ] && xdpyinfo >/dev/null 2>&1; then
  own_display=true
elif $ui; then
  export DISPLAY="$TEST_DISPLAY"
fi
scripts/setup.sh
build_windows build/win
wine_session build/win
cd build/win/bin
# Without arguments: a colour page by memory transfer into C:\windows\temp\page.bmp.
if [ $# -eq 0 ]; then set -- --scan --mech memory --mode colour --res 150 --frame 0,0,8,11 --out 'C:\windows\temp\page'; fi
if ! $ui || $own_display; then
  status=0
  time wine orbalux-host.exe "$@" || status=$?
  echo "(C:\\ of the prefix is $WINEPREFIX/drive_c)"
  exit "$status"
fi

# On the test display: the host closes the source itself after a minute at the latest; once it
# reports the source's window, the screen is saved and the window is asked to close (Esc).
case " $* " in *" --scan "*) ;; *) set -- --scan "$@" ;; esac
# Nobody sits at the test display: the host closes the source once the picture is taken.
case " $* " in *" --ui-timeout "*) ;; *) set -- "$@" --ui-timeout 10 ;; esac
shots="$ROOT/build/win/screenshots"
mkdir -p "$shots"
log="$(mktemp)"
wine orbalux-host.exe "$@" >"$log" 2>&1 &
host=$!
shown=""
for _ in $(seq 150); do   # 15 s at most for the window to appear
  shown="$(sed -n 's/^Source window shown: //p' "$log" | tr -d '\r')"
  [ -n "$shown" ] || ! kill -0 "$host" 2>/dev/null && break
  sleep 0.1
done
if [ -n "$shown" ]; then
  import -window root "$shots/scan-ui.png"
  echo "scan.sh: the scanner window \"$shown\" on $DISPLAY is in $shots/scan-ui.png"
fi
status=0
wait "$host" || status=$?
cat "$log"
rm -f "$log"
[ -n "$shown" ] || echo "scan.sh: no scanner window appeared (host exit status $status)" >&2
exit "$status"
