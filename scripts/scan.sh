#!/usr/bin/env bash
# The main job: installs what is missing, builds the data source and the stand-ins,
# installs them into the project's Wine prefix and runs the command-line host.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
scripts/setup.sh
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j"$(nproc)"
trap '"$ROOT/scripts/wine-session.sh" stop' EXIT
scripts/wine-session.sh start
scripts/wine-session.sh install build/win
source scripts/wine-env.sh
cd build/win/bin
# Without arguments: a colour page by memory transfer into C:\windows\temp\page.bmp.
if [ $# -eq 0 ]; then set -- --scan --mech memory --mode colour --res 150 --frame 0,0,8,11 --out 'C:\windows\temp\page'; fi
time wine orbalux-host.exe "$@"
echo "(C:\\ of the prefix is $WINEPREFIX/drive_c)"
