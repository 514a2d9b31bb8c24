#!/usr/bin/env bash
# The main job: installs what is missing, builds the data source and the stand-ins,
# installs them into the project's Wine prefix and runs the command-line host.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
scripts/setup.sh
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j"$(nproc)"
trap 'scripts/wine-session.sh stop' EXIT
scripts/wine-session.sh start
scripts/wine-session.sh install build/win
source scripts/wine-env.sh
cd build/win/bin
wine orbalux-host.exe "$@"
