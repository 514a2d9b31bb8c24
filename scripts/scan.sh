#!/usr/bin/env bash
# The main job: installs what is missing, builds the data source, the preview module and the
# stand-ins, installs them into the project's Wine prefix (prescan.dll beside ORBALUX.ds) and runs
# the command-line host.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
scripts/setup.sh
build_windows build/win
wine_session build/win
cd build/win/bin
# Without arguments: a colour page by memory transfer into C:\windows\temp\page.bmp.
if [ $# -eq 0 ]; then set -- --scan --mech memory --mode colour --res 150 --frame 0,0,8,11 --out 'C:\windows\temp\page'; fi
time wine orbalux-host.exe "$@"
echo "(C:\\ of the prefix is $WINEPREFIX/drive_c)"
