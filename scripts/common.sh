# Sourced by the scripts that build the Windows binaries and run them under Wine: the project
# root as the working folder, and the two steps they share.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

# build_windows DIR: configures and builds the 32-bit Windows binaries (Release) in DIR.
build_windows() {
  cmake -S . -B "$1" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$1" -j"$(nproc)"
}

# wine_session DIR: starts the Wine session (stopped again when the script exits), installs the
# data source and the stand-ins built in DIR into its prefix, and takes over its environment.
wine_session() {
  trap '"$ROOT/scripts/wine-session.sh" stop' EXIT
  scripts/wine-session.sh start
  scripts/wine-session.sh install "$1"
  source scripts/wine-env.sh
}
