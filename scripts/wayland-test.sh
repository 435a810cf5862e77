#!/usr/bin/env bash
# The Wayland suite: installs the compositors and tools it needs when they are missing,
# builds the release configuration and runs the tests labelled `wayland` (the kit against
# its own bare client, the program on headless sway with both kinds of frame and on
# headless weston, kwin at fractional scales and mutter nested on Xvfb, and the X11 program
# under sway's Xwayland). Each test starts its own compositor in a private runtime
# directory (sway as user nobody when run by root, which sway refuses, otherwise as the
# user); nothing is left running.
#
#   scripts/wayland-test.sh [--install-only]
#
# BUILD_DIR builds and tests in another directory than the release preset's.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$(date +%s)
# Under root sway runs as nobody through setpriv; its X server runs in namespaces made with
# unshare and entered with nsenter (util-linux, always there); grim reads its pixels;
# weston-screenshooter is in weston; xhost and xdpyinfo and ImageMagick come with the X
# suites' packages.
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
scripts/install-deps.sh "${wayland_packages[@]}"
[ "${1:-}" = --install-only ] && exit 0

jobs=$(nproc)
if [ -n "${BUILD_DIR:-}" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD_DIR" -j"$jobs"
  tests=(--test-dir "$BUILD_DIR")
else
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$jobs"
  tests=(--preset release)
fi
status=0
ctest "${tests[@]}" -L wayland --output-on-failure -j"$jobs" || status=1
echo "wayland suite: $(($(date +%s) - start)) s in all"
exit "$status"
