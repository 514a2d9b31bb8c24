#!/usr/bin/env bash
# build-msi.sh WXS OUT.msi BIN_DIR PICTURE_DIR: the installer package from the configured WiX
# source, with what wixl cannot say itself added to its tables.
set -euo pipefail
wxs="$(realpath "$1")" out="$(realpath -m "$2")" bin="$(realpath "$3")" pictures="$(realpath "$4")"
here="$(cd "$(dirname "$0")" && pwd)"
# wixl takes no absolute file names in the source: the folders go relative to the working one.
cd "$(dirname "$out")"
wixl -a x86 -D BinDir="$(realpath --relative-to=. "$bin")" \
     -D PictureDir="$(realpath --relative-to=. "$pictures")" \
     -o "$out" "$wxs"
# The RemoveFile rows (wixl has no such element): files the source writes into its folder.
msibuild "$out" -i "$here/RemoveFile.idt"
# A rebuild of the same version replaces the installed one too (WiX's AllowSameVersionUpgrades,
# which wixl lacks): the upgrade row's highest version becomes inclusive (attribute 512).
upgrade="$(mktemp -d)"
trap 'rm -rf "$upgrade"' EXIT
msiinfo export "$out" Upgrade |
  awk -F'\t' -v OFS='\t' 'NR > 3 && $7 ~ /^WIX_UPGRADE_DETECTED/ { if (int($5 / 512) % 2 == 0) $5 += 512 } { print }' >"$upgrade/Upgrade.idt"
msibuild "$out" -i "$upgrade/Upgrade.idt"
