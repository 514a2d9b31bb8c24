#!/usr/bin/env bash
# install_package.sh BIN WXS BUILD_MSI PICTURE_DIR NAME VERSION MAKER DELIVERABLE...
# The installer package in the test prefix, as a user runs it: an older package is installed
# silently and upgraded by bin/ORBALUX.msi; the installed source is found and opened by the
# command-line host and scans; the uninstall takes every file of the package and the preview
# bitmap the source leaves, and leaves the user's WIN.INI section, settings files and the
# scanner's own files. The prefix gets the files of wine-session.sh install back at the end.
set -uo pipefail
bin="$1" wxs="$2" build_msi="$3" pictures="$4" name="$5" version="$6" maker="$7"
shift 7
deliverables=("$@")
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
windir="$WINEPREFIX/drive_c/windows"
dir="$windir/twain_32/ORBALUX"
msi="$bin/ORBALUX.msi"
work="$(mktemp -d)"
failures=0
fail() { echo "install_package: FAIL: $*" >&2; failures=$((failures + 1)); }

# Lines "key<TAB>DisplayVersion<TAB>Publisher" of the uninstall entries named like the product.
entries() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk -v want="$name" '
      /^HKEY_/ { if (n == want) print k "\t" v "\t" p; k = $0; n = v = p = ""; next }
      { line = $0; sub(/^ +/, "", line); split(line, f, "    ") }
      f[1] == "DisplayName" { n = f[3] } f[1] == "DisplayVersion" { v = f[3] } f[1] == "Publisher" { p = f[3] }
      END { if (n == want) print k "\t" v "\t" p }'
}
msiexec() { wine msiexec "$1" "$(winepath -w "$2" 2>/dev/null || echo "$2")" /qn </dev/null; }
uninstall_all() {
  local key
  while IFS=$'\t' read -r key _; do [ -n "$key" ] && wine msiexec /x "${key##*\\}" /qn </dev/null; done < <(entries)
}
# installed_as DIR: every deliverable in the install folder, equal to the file of that name in DIR.
installed_as() {
  local f
  for f in "${deliverables[@]}"; do
    f="$(basename "$f")"
    cmp -s "$1/$f" "$dir/$f" || fail "$2: $dir/$f is not the file $1/$f"
  done
}
section() { tr -d '\r' <"$windir/win.ini" | awk '/^\[/ { on = ($0 == "[ORBALUXINFO]") } on'; }

restore() {
  uninstall_all
  "$root/scripts/wine-session.sh" install "$bin/.." || fail "could not put the prefix's files back"
  rm -rf "$work"
}
trap restore EXIT

# Start from a prefix without the product: no earlier package, not the files the session copied.
uninstall_all
for f in "${deliverables[@]}"; do rm -f "$dir/$(basename "$f")"; done

# The older package: the same source with a lower version, over marked copies of the files.
older=0.0.1
[ "$(printf '%s\n' "$older" "$version" | sort -V | head -1)" = "$older" ] && [ "$older" != "$version" ] ||
  { echo "install_package: version $version is not above $older" >&2; exit 1; }
mkdir -p "$work/older"
for f in "${deliverables[@]}"; do cp "$f" "$work/older/"; echo "older build" >>"$work/older/$(basename "$f")"; done
sed "s/Version=\"$version\"/Version=\"$older\"/" "$wxs" >"$work/older.wxs"
grep -q "Version=\"$older\"" "$work/older.wxs" || { echo "install_package: no version in $wxs" >&2; exit 1; }
"$build_msi" "$work/older.wxs" "$work/ORBALUX-older.msi" "$work/older" "$pictures" ||
  { echo "install_package: no older package" >&2; exit 1; }

echo "== the older package ($older), installed silently"
msiexec /i "$work/ORBALUX-older.msi" || fail "msiexec /i of the older package: status $?"
installed_as "$work/older" "older package"
[ "$(entries | cut -f2)" = "$older" ] || fail "uninstall entry after the older package: $(entries)"

echo "== upgraded by ORBALUX.msi ($version)"
msiexec /i "$msi" || fail "msiexec /i: status $?"
installed_as "$bin" "upgrade"
got="$(entries | cut -f2-)"
[ "$got" = "$version"$'\t'"$maker" ] || fail "uninstall entries after the upgrade (version, publisher): ${got:-none}"

echo "== the host finds, opens and scans with the installed source"
out="$windir/temp/install-scan.bmp"
rm -f "$out"
(cd "$bin" && timeout 300 wine orbalux-host.exe --scan --mech memory --mode colour --res 150 \
   --frame 0,0,8,11 --out 'C:\windows\temp\install-scan') || fail "host scan: status $?"
[ -s "$out" ] || fail "the host wrote no image $out"
rm -f "$out"

echo "== uninstalled silently"
# What the user and the source leave in the folder: a saved settings file and the preview bitmap.
printf '[Corvane]\r\nScanRes=300\r\n' >"$dir/MINE.PAR"
printf 'BM' >"$dir/TVRC0000.BMP"
kept="$(section)"
[ -n "$kept" ] || fail "no [ORBALUXINFO] section in WIN.INI after the scan"
ours=(-e TVRC0000.BMP)
for f in "${deliverables[@]}"; do ours+=(-e "$(basename "$f")"); done
expected="$(ls "$dir" | grep -v -x -F "${ours[@]}" | sort)"
msiexec /x "$msi" || fail "msiexec /x: status $?"
left="$(ls "$dir" 2>/dev/null | sort)"
[ "$left" = "$expected" ] || fail "install folder after the uninstall:"$'\n'"$left"$'\n'"expected:"$'\n'"$expected"
[ "$(section)" = "$kept" ] || fail "WIN.INI's [ORBALUXINFO] section changed by the uninstall"
[ -z "$(entries)" ] || fail "uninstall entry left: $(entries)"
rm -f "$dir/MINE.PAR"

if ((failures)); then echo "install_package: $failures failure(s)" >&2; exit 1; fi
echo "install_package: installed, upgraded, scanned and uninstalled"
