#!/usr/bin/env bash
# Whole test suite: installs what is missing, builds natively (ASan+UBSan) and for 32-bit
# Windows, and runs every test (the Windows programs under Wine).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
JOBS="$(nproc)"

scripts/setup.sh

echo "== floors of src/ (includes run downwards)"
scripts/check-layers.sh

echo "== native build (AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Debug -DORBALUX_SANITIZE=ON >/dev/null
cmake --build build/native -j"$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/native --output-on-failure -j"$JOBS"

echo "== Windows build (mingw-w64 i686)"
build_windows build/win

echo "== Windows tests under Wine"
wine_session build/win
ctest --test-dir build/win --output-on-failure -j"$JOBS"
