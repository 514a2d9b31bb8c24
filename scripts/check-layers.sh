#!/usr/bin/env bash
# The floors of src/: every folder may include only itself and the folders below it. Fails with
# the file and line of each include that runs upwards or sideways, and of each use of a
# process-wide record inside the kernel floors (imaging/ and files/ take their inputs as
# parameters).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../src"

declare -A MAY_INCLUDE=(
  [shared]="shared"
  [imaging]="shared imaging"
  [files]="shared files"
  [device]="shared imaging device"
  [acquire]="shared imaging files device acquire"
  [ui]="shared imaging files device acquire ui"
  [protocol]="shared imaging files device acquire ui protocol"
  [prescan]="shared imaging files device prescan"
)
KERNEL_FLOORS="imaging files"
PROCESS_RECORDS='\bg_(plan|settings|blocks|session|caps|window|scanner)\b'

faults=0
for dir in */; do
  folder="${dir%/}"
  if [ -z "${MAY_INCLUDE[$folder]+set}" ]; then
    echo "src/$folder/: folder without a floor (add it to scripts/check-layers.sh)"
    faults=$((faults + 1))
    continue
  fi
  while IFS= read -r -d '' file; do
    while IFS=: read -r line target; do
      top="${target%%/*}"
      [ "$top" = "$target" ] && continue   # a file of the same folder, included by name
      if [[ " ${MAY_INCLUDE[$folder]} " != *" $top "* ]]; then
        echo "src/$file:$line: $folder/ may not include $target"
        faults=$((faults + 1))
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/')
    if [[ " $KERNEL_FLOORS " == *" $folder "* ]]; then
      while IFS=: read -r line _; do
        echo "src/$file:$line: $folder/ reads a process-wide record; pass the values in"
        faults=$((faults + 1))
      done < <(grep -nE "$PROCESS_RECORDS" "$file" || true)
    fi
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

if [ "$faults" -gt 0 ]; then
  echo "check-layers: $faults fault(s)"
  exit 1
fi
echo "check-layers: every include runs downwards"
