#!/usr/bin/env bash
# wine-session.sh start|stop|install BUILD_DIR
# start: an Xvfb display, the prefix (created on first use) and one persistent wineserver.
# install: the data source, the preview module and the stand-ins into the prefix's Windows directory.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
STATE="$ROOT/build/.wine-session-${DISPLAY#:}"
mkdir -p "$STATE"

start() {
  # Only a server that answers counts: a socket or lock file left by an earlier run that ended
  # without stopping its Xvfb would otherwise pass for a display, and every window would fail.
  if ! xdpyinfo >/dev/null 2>&1; then
    Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$STATE/xvfb.log" 2>&1 &
    echo $! >"$STATE/xvfb.pid"
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    if ! xdpyinfo >/dev/null 2>&1; then
      echo "wine-session: no X display on $DISPLAY (see $STATE/xvfb.log)" >&2
      exit 1
    fi
  fi
  wineserver -p >/dev/null 2>&1 || true   # persistent until stop
  # Wine's own services start here, not under the first program: started by a program they
  # would inherit its output (a pipe of CTest's, which then waits for them to end).
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: creating prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null || true
  else
    wineboot >/dev/null 2>&1 </dev/null || true
  fi
  cjk_fonts
  unmanaged_windows
}

# There is no window manager on the test display: windows the X11 driver leaves to one get no
# caption, and every hide waits two seconds for a withdrawal that never comes. Wine manages them
# itself instead.
unmanaged_windows() {
  local reg="$STATE/unmanaged.reg"
  printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' '"Managed"="N"' >"$reg"
  wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1 </dev/null || true
}

# The system's dialog fonts ask for no character set, so Chinese in message boxes and in
# controls drawn with them shows as boxes unless these names stand for a font with CJK glyphs.
# Wine also drops the character set of a dialog template's font, so the Chinese templates' font
# (PMingLiU, which Windows has) needs the same stand-in.
cjk_fonts() {
  local reg="$STATE/cjk-fonts.reg"
  printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
    '"MS Shell Dlg"="WenQuanYi Micro Hei"' '"MS Shell Dlg 2"="WenQuanYi Micro Hei"' \
    '"Tahoma"="WenQuanYi Micro Hei"' '"PMingLiU"="WenQuanYi Micro Hei"' >"$reg"
  wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1 </dev/null || true
}

stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -f "$STATE/xvfb.pid" ]; then kill "$(cat "$STATE/xvfb.pid")" 2>/dev/null || true; rm -f "$STATE/xvfb.pid"; fi
}

install() {
  local bin="$1/bin" windir="$WINEPREFIX/drive_c/windows"
  local dir="$windir/twain_32/ORBALUX"
  mkdir -p "$dir"
  # The two deliverables side by side, then the simulated scanner.
  cp "$bin/ORBALUX.ds" "$bin/prescan.dll" "$dir/"
  [ -f "$bin/ORBALUX.IOB" ] && cp "$bin/ORBALUX.IOB" "$dir/"
  [ -f "$bin/About.dll" ] && cp "$bin/About.dll" "$dir/"
  # The stand-in of the outside tonal adjustment module.
  [ -f "$bin/enhance.dll" ] && cp "$bin/enhance.dll" "$dir/"
  [ -f "$bin/SCANSIM.INI" ] && [ ! -f "$dir/SCANSIM.INI" ] && cp "$bin/SCANSIM.INI" "$dir/"
  return 0
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  install) install "${2:?build dir}" ;;
  *) echo "usage: $0 start|stop|install BUILD_DIR" >&2; exit 2 ;;
esac
