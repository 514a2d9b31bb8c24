#!/usr/bin/env bash
# The built prescan.dll as a binary: a 32-bit DLL whose only export is PreScan_Image, importing
# only Windows system DLLs, and carrying none of the data source's process-wide records.
set -uo pipefail
dll="${1:?path of prescan.dll}"
failed=0
complain() { echo "check_module: $1" >&2; failed=1; }
headers=$(i686-w64-mingw32-objdump -p "$dll") || { echo "check_module: cannot read $dll" >&2; exit 1; }
grep -q '^Magic.*010b' <<<"$headers" || complain "not a PE32 image"
grep -A8 '^Characteristics' <<<"$headers" | grep -qE '^\s+DLL$' || complain "not a DLL"
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | tail -n +2 | grep -oE '\] [^ ]+$' | cut -c3-)
[ "$exports" = "PreScan_Image" ] || complain "exports are '$(tr '\n' ' ' <<<"$exports")', not PreScan_Image alone"
imports=$(grep 'DLL Name:' <<<"$headers" | awk '{print toupper($3)}' | sort -u)
for d in $imports; do
  case "$d" in
    KERNEL32.DLL | USER32.DLL | MSVCRT.DLL) ;;
    *) complain "imports $d" ;;
  esac
done
records=$(i686-w64-mingw32-nm -C "$dll" | grep -E ' [BbDdCc] g_(session|settings|blocks|plan|caps|window|scanner|buffers|acq|transfer)$')
[ -z "$records" ] || complain "carries the data source's records: $(tr '\n' ' ' <<<"$records")"
[ $failed -eq 0 ] && echo "check_module: $dll exports PreScan_Image only, imports $(tr '\n' ' ' <<<"$imports")"
exit $failed
