#!/usr/bin/env bash
# Installs what the build and the tests need, from Debian's packages, when missing.
# Idempotent and non-interactive; safe to run on every build.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

packages=(cmake make g++ g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
          wine wine32:i386 xvfb xauth x11-utils googletest libgtest-dev libbenchmark-dev
          libtiff-tools imagemagick xdotool python3
          wixl msitools          # the installer package (wixl; msibuild and msiinfo)
          clang libclang-rt-dev  # libFuzzer for fuzz/
          fonts-wqy-microhei)    # Chinese text under Wine (see wine-session.sh)
for p in "${packages[@]}"; do have_pkg "$p" || need+=("$p"); done

if ((${#need[@]})); then
  echo "setup: installing ${need[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
fi
