#!/usr/bin/env bash
# Builds the release configuration and runs every test: the unit tests and the
# end-to-end tests, which start their own virtual X servers and need no display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs"
# The Wayland suite needs compositors that scripts/wayland-test.sh installs, and runs there.
ctest --preset release --output-on-failure -j"$jobs" -LE wayland
