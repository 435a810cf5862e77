#!/usr/bin/env bash
# Builds the release configuration and runs every test: the unit tests and the
# end-to-end tests, which start their own virtual X servers and need no display.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/lib.sh
. scripts/lib.sh
scripts/install-deps.sh "${desktop_packages[@]}"
jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs"
# The Wayland suite needs compositors that scripts/wayland-test.sh installs, and runs there.
ctest --preset release --output-on-failure -j"$jobs" -LE wayland
