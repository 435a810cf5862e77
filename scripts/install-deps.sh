#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and any others
# named as arguments (the test suites that need more name theirs). Does nothing (and asks
# apt nothing) when they are all installed already.
#
#   scripts/install-deps.sh [--package | --run [--screenshots] | --screenshots] [PACKAGE...]
#
# With no option: everything the tests need (scripts/test.sh).
# --package: only what building the Debian package needs (scripts/package.sh).
# --run: only what building the program and showing its window need (scripts/run.sh).
# --screenshots: only the tools that show it on a virtual X server and photograph it
# (scripts/run.sh where there is no display, with --run, so that whoever is not root gets
# one line to run rather than a second one after the build).
#
# Installing needs root. Run as anyone else, it names what is missing, prints the apt-get
# line to run as root and stops.
set -euo pipefail

build=(
  build-essential cmake pkg-config
  libx11-dev libxext-dev libfontconfig-dev libfreetype-dev
  libwayland-dev wayland-protocols
)
# The font whose metrics the window's layout is designed for; without it another stands in.
fonts=(fonts-liberation)
# A virtual X server, a window manager to frame the window, input and inspection tools and
# the screenshots.
screenshots=(xvfb openbox xdotool x11-utils wmctrl imagemagick)
tests=(
  libgtest-dev libgmock-dev
  # the font that stands in for the designed one in the tests that hide it
  fonts-dejavu-core
  # the end-to-end tests: XTest input, X authority, a second window manager, the server's
  # settings
  libxtst-dev xauth icewm x11-xserver-utils
)
case "${1:-}" in
  --package)
    shift
    # dpkg-buildflags and dpkg-shlibdeps, and file, which CPack runs on the program.
    packages=("${build[@]}" dpkg-dev file "$@")
    ;;
  --run)
    shift
    packages=("${build[@]}" "${fonts[@]}")
    if [ "${1:-}" = --screenshots ]; then
      shift
      packages+=("${screenshots[@]}")
    fi
    packages+=("$@")
    ;;
  --screenshots)
    shift
    packages=("${screenshots[@]}" "$@")
    ;;
  *) packages=("${build[@]}" "${fonts[@]}" "${screenshots[@]}" "${tests[@]}" "$@") ;;
esac

installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  # The callers' lists overlap; the line to copy names each package once.
  case " ${missing[*]} " in *" $p "*) continue ;; esac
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
