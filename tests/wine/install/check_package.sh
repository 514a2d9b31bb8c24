#!/usr/bin/env bash
# check_package.sh MSI DELIVERABLE...: the package's table of files holds exactly the
# deliverables the build produces, each at the size of the built file, so that a new module
# cannot be left out of the package (nor a stale one stay in it).
set -euo pipefail
msi="$1"; shift
# File table rows: File, Component_, FileName ("SHORT|long" or a short name alone), FileSize, ...
packaged="$(msiinfo export "$msi" File | tail -n +4 | tr -d '\r' |
            awk -F'\t' '{ n = $3; sub(/^[^|]*\|/, "", n); print n "\t" $4 }' | sort)"
built="$(for f in "$@"; do printf '%s\t%s\n' "$(basename "$f")" "$(stat -c %s "$f")"; done | sort)"
if [ "$packaged" != "$built" ]; then
  echo "check_package: the package's files differ from the deliverables" >&2
  diff <(printf '%s\n' "$built") <(printf '%s\n' "$packaged") | sed 's/^</built:   /; s/^>/package: /' >&2
  exit 1
fi
printf 'check_package: %s holds the %d deliverables:\n%s\n' "$(basename "$msi")" "$#" "$packaged"
