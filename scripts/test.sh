#!/usr/bin/env bash
# Whole test suite: installs what is missing, builds natively (ASan+UBSan) and for 32-bit
# Windows, and runs every test (the Windows programs under Wine).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
JOBS="$(nproc)"

scripts/setup.sh

echo "== native build (AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Debug -DORBALUX_SANITIZE=ON >/dev/null
cmake --build build/native -j"$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/native --output-on-failure -j"$JOBS"

echo "== Windows build (mingw-w64 i686)"
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j"$JOBS"

echo "== Windows tests under Wine"
trap '"$ROOT/scripts/wine-session.sh" stop' EXIT
scripts/wine-session.sh start
scripts/wine-session.sh install build/win
ctest --test-dir build/win --output-on-failure -j"$JOBS"
