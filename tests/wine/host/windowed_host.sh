#!/usr/bin/env bash
# The command-line host with --ui, as the main job runs it: the source's scanner window must
# appear, and with nobody to press Scan the host closes the source after its time-out (exit 4).
set -uo pipefail
cd "$1"
out="$(timeout 120 wine orbalux-host.exe --scan --ui --ui-timeout 2 2>&1)"
status=$?
printf '%s\n' "$out"
if ! grep -q '^Source window shown: ' <<<"$out"; then
  echo "windowed_host: the scanner window did not appear" >&2
  exit 1
fi
if [ "$status" -ne 4 ]; then
  echo "windowed_host: exit status $status, expected 4 (closed without an image)" >&2
  exit 1
fi
echo "windowed_host: the window appeared and the source closed without an image"
