#!/usr/bin/env bash
# Builds the release configuration and runs its tests: unit, backend, end-to-end under the
# window managers, the Wayland suite on headless compositors and the reliability faults.
# Every end-to-end test starts its own virtual X server or compositor and needs no
# display. The input soak is left out (scripts/reliability.sh runs it). Installing the
# packages needs root; the tests themselves pass as any user. JOBS sets how many jobs build
# and test at once (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/lib.sh
. scripts/lib.sh
scripts/install-deps.sh "${desktop_packages[@]}" "${wayland_packages[@]}"
jobs=${JOBS:-$(nproc)}
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs"
# The soak (label reliability-soak) is scripts/reliability.sh's: it takes over a minute.
ctest --preset release --output-on-failure -LE soak -j"$jobs"
