#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and any others
# named as arguments (the test suites that need more name theirs). Does nothing (and asks
# apt nothing) when they are all installed already.
#
#   scripts/install-deps.sh [--package] [PACKAGE...]
#
# --package: only what building the Debian package needs (scripts/package.sh), none of the
# tests' packages.
#
# Installing needs root. Run as anyone else, it names what is missing, prints the apt-get
# line to run as root and stops.
set -euo pipefail

build=(
  build-essential cmake pkg-config
  libx11-dev libxext-dev libfontconfig-dev libfreetype-dev
  libwayland-dev wayland-protocols
)
tests=(
  libgtest-dev libgmock-dev
  # the font whose metrics the window's layout is designed for, and one that stands in for
  # it in the tests that hide it
  fonts-liberation fonts-dejavu-core
  # the end-to-end tests and the run script without a display: a virtual X
  # server, window managers, input and inspection tools, screenshots
  libxtst-dev xvfb xauth openbox icewm xdotool x11-utils x11-xserver-utils wmctrl imagemagick
)
if [ "${1:-}" = --package ]; then
  shift
  # dpkg-buildflags and dpkg-shlibdeps, and file, which CPack runs on the program.
  packages=("${build[@]}" dpkg-dev file "$@")
else
  packages=("${build[@]}" "${tests[@]}" "$@")
fi

installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if ! awk -v p="$p" '$1 == p && $2 == "ii" { found = 1 } END { exit !found }' <<<"$installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root (su -c '...' where there is no sudo) with:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=900 update -qq
apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 "${missing[@]}" >/dev/null
