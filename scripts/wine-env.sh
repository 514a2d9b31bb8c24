# Sourced by the scripts: the project-local Wine prefix and display.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$ROOT/build/wineprefix}"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
# The tests' own TWAIN_32.DLL beside the programs, never Wine's built-in one; a crashing
# program ends at once instead of waiting in the debugger.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winedbg.exe=d;twain_32=n,b;mscoree=d;mshtml=d}"
export DISPLAY="${DISPLAY:-:91}"
