#!/usr/bin/env bash
# Builds the release configuration and runs its tests: unit, backend, end-to-end and the
# reliability faults, which start their own virtual X servers and need no display. The
# input soak is left out (scripts/reliability.sh runs it).
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/lib.sh
. scripts/lib.sh
scripts/install-deps.sh "${desktop_packages[@]}"
jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs"
# The soak (label reliability-soak) is scripts/reliability.sh's: it takes over a minute. The
# Wayland suite needs compositors that scripts/wayland-test.sh installs, and runs there.
ctest --preset release --output-on-failure -LE 'soak|wayland' -j"$jobs"
