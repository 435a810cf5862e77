#!/usr/bin/env bash
# Builds the Windows download, 32- and 64-bit: for each a zip (hover.exe, readme.txt,
# copyright.txt) and an installer, and prints the path of each file it made, one a line.
#
#   scripts/package-win32.sh
#
# It builds the program alone (no tests) in build/package-win32 and build/package-win64,
# or under $BUILD_DIR when that is set. The cross compilers, wine (the build runs its
# picture generator through it) and the installer maker are installed by
# scripts/win32-test.sh --install-only when run as root; otherwise that names them and
# this stops.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

WIN32_ARCH=both scripts/win32-test.sh --install-only >&2
base=${BUILD_DIR:-$root/build}
made=()
for preset in win32 win64; do
  build=$base/package-$preset
  mkdir -p "$build"
  build=$(cd "$build" && pwd)
  # The build's own wine prefix: nothing of the user's is touched, nothing needs a display.
  export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  if [ $preset = win32 ]; then export WINEARCH=win32; else export WINEARCH=win64; fi
  echo "== $preset: building in $build" >&2
  cmake --preset $preset -B "$build" -DHOVER_BUILD_TESTS=OFF >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log" >&2; exit 1; }
  cmake --build "$build" -j"${JOBS:-$(nproc)}" >"$build/build.log" 2>&1 ||
    { tail -50 "$build/build.log" >&2; exit 1; }
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$build/download"
  (cd "$build" && cpack -G "ZIP;NSIS") >"$build/cpack.log" 2>&1 ||
    { cat "$build/cpack.log" >&2; exit 1; }
  for kind in zip exe; do
    files=("$build"/download/hover-*-"$preset.$kind")
    if [ ${#files[@]} -ne 1 ] || [ ! -f "${files[0]}" ]; then
      echo "cpack made no single $kind for $preset; see $build/cpack.log" >&2
      exit 1
    fi
    made+=("${files[0]}")
  done
done
printf '%s\n' "${made[@]}"
