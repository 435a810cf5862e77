#!/usr/bin/env bash
# Builds the Debian package as Debian builds its own, with the distribution's hardening
# flags, and prints the path of the .deb it made. Configures the program alone (the
# package preset): neither the tests nor the benchmark.
#
#   scripts/package.sh [CMAKE-OPTION...]     e.g. -DHOVER_MAINTAINER="Name <address>"
#
# It builds in build/package, or in $BUILD_DIR when that is set. The packages the build
# needs are installed by scripts/install-deps.sh --package when run as root; otherwise
# that names them and this stops.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --package
build=${BUILD_DIR:-build/package}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset package -B "$build" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/hover_*.deb
(cd "$build" && cpack -G DEB) >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log" >&2; exit 1; }
debs=("$build"/hover_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "cpack made no single hover_*.deb; see $build/cpack.log" >&2
  exit 1
fi
echo "${debs[0]}"
