#!/usr/bin/env bash
# The Windows program, 32- and 64-bit: installs the cross compilers, wine and the
# installer maker when they are missing, cross-builds hover.exe and the tests, and runs them
# under wine on a private Xvfb with wine's own virtual desktop; then the program file and its
# download (zip and installer), and last the program end to end: its window, the hover
# walks, the system colours and scroll bars. Exits non-zero when anything fails.
#
#   scripts/win32-test.sh [--install-only]
#
# What it does to the machine, each step said before it is done: as root it installs the
# Debian packages that are missing (both mingw-w64 compilers, wine and wine64, nsis, Xvfb
# and the X test tools), and for the 32-bit program it enables dpkg's i386 architecture
# (dpkg --add-architecture i386) to install wine32:i386, which upgrades core amd64 packages
# to the versions of their i386 twins. As anyone else it names what is missing and stops.
# After it, `cmake --preset win32` and `cmake --preset win64` configure by hand.
#
# WIN32_ARCH=i686 or x86_64 runs one of the two (default: both, the 32-bit one first; when
# the i386 packages cannot be installed, the 64-bit one alone). With one of them, BUILD_DIR
# (default build/win32, build/win64) is the cross build, with its own wine prefix in it.
# Timings of each step are printed at the end; logs and screenshots stay in the build
# directory. JOBS (default: every core) bounds the build's and the tests' parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

now_ms() { echo $(($(date +%s%N) / 1000000)); }
timings=()
step_start=0
begin_step() { step_start=$(now_ms); echo "== $1"; }
end_step() { local ms=$(($(now_ms) - step_start)); timings+=("$(printf '%-22s %3d.%01d s' "$1" $((ms / 1000)) $((ms % 1000 / 100)))"); }

# --- packages ------------------------------------------------------------------------------

missing_packages() {
  local installed p
  installed=$(dpkg-query -W -f='${Package}:${Architecture} ${db:Status-Abbrev}\n' 2>/dev/null || true)
  for p in "$@"; do
    local name=${p%%:*} arch=${p#*:}
    [ "$arch" = "$p" ] && arch=
    if ! awk -v n="$name" -v a="$arch" '
        { split($1, f, ":") }
        f[1] == n && (a == "" || f[2] == a) && $2 == "ii" { found = 1 }
        END { exit !found }' <<<"$installed"; then
      echo "$p"
    fi
  done
}

apt_install() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]} (install them as root)" >&2
    return 1
  fi
  echo "Installing these Debian packages and what they depend on: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "${apt_updated:-}" != yes ]; then apt-get -o DPkg::Lock::Timeout=900 update -qq; apt_updated=yes; fi
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 "${missing[@]}" >/dev/null
}

# The build, the wine run, the installer and the X side of the tests. googletest is the
# source package: the unit tests are cross-built with their own copy of it. Both
# compilers, so that either preset configures by hand afterwards. The end-to-end tests are
# a host program on the X test kit (g++, Xlib, XTest, the host's googletest; ImageMagick
# for its screenshots).
common_packages=(cmake make googletest fonts-wine xvfb xauth xdotool imagemagick nsis
                 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64
                 g++ libx11-dev libxtst-dev libgtest-dev)

install_i686() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    [ "$(id -u)" -eq 0 ] || { echo "The i386 architecture is not enabled" >&2; return 1; }
    echo "Enabling dpkg's i386 architecture for the 32-bit wine: dpkg --add-architecture i386"
    dpkg --add-architecture i386
    apt_updated=
  fi
  # wine32 pulls its i386 libraries at exactly the amd64 versions, upgrading core
  # packages with them; an archive caught mid-update fails here.
  if [ -n "$(missing_packages wine32:i386)" ]; then
    echo "wine32:i386 upgrades the amd64 packages it shares libraries with to its versions"
  fi
  apt_install wine32:i386
}

# --- the run ------------------------------------------------------------------------------

arch=${WIN32_ARCH:-both}
jobs=${JOBS:-$(nproc)}
case $arch in both | i686 | x86_64) ;; *) echo "WIN32_ARCH is i686, x86_64 or both" >&2; exit 2 ;; esac
begin_step "install"
apt_install "${common_packages[@]}"
if [ "$arch" != x86_64 ] && ! install_i686; then
  echo "The 32-bit route could not be installed; building the 64-bit program alone." >&2
  arch=x86_64
fi
end_step "install"
[ "${1:-}" = --install-only ] && { printf '%s\n' "${timings[@]}"; exit 0; }

# Both: each in a run of its own, one after the other, each with its own server and prefix.
if [ "$arch" = both ]; then
  status=0
  for one in i686 x86_64; do
    echo "===== $one"
    WIN32_ARCH=$one BUILD_DIR="" "$0" "$@" || status=1
  done
  exit "$status"
fi

if [ "$arch" = i686 ]; then build=${BUILD_DIR:-$root/build/win32}; else build=${BUILD_DIR:-$root/build/win64}; fi
mkdir -p "$build"
build=$(cd "$build" && pwd)
logs=$build/win32-logs
rm -rf "$logs" "$build/win32-shots"
mkdir -p "$logs"

# wine's helper processes inherit whatever they are started with; everything wine prints
# goes to files, and every process this script starts is ended by its own id.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
# No .NET or HTML engine to offer for download, no menu entries written to the home folder.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
if [ "$arch" = i686 ]; then export WINEARCH=win32; else export WINEARCH=win64; fi
xvfb_pid=
cleanup() {
  if [ -d "$WINEPREFIX" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

begin_step "Xvfb and wine prefix"
# Xvfb picks a free display and writes its number into the file.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$logs/display" \
  >"$logs/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  display_number=$(tr -dc 0-9 <"$logs/display")
  [ -n "$display_number" ] && break
  sleep 0.1
done
[ -n "$display_number" ] || { echo "Xvfb did not start" >&2; cat "$logs/xvfb.log" >&2; exit 1; }
export DISPLAY=:$display_number
rm -rf "$WINEPREFIX"
wineboot -i >"$logs/wineboot.log" 2>&1
# The virtual desktop, so that Win32 screen coordinates are the screen's pixels and frames
# are drawn by wine itself; no crash dialog waiting for a click.
wine regedit "Z:$(tr / '\\' <<<"$root/tests/win32/wine-ci.reg")" >"$logs/regedit.log" 2>&1
# wine does not find the fonts that its own package installs: the caption buttons, the
# dialogs' font and the bitmap "MS Sans Serif" that the window's layout is measured with.
cp /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/"
# The registry is read by a fresh server only; then one server for the whole run.
wineserver -w
wineserver -p
end_step "Xvfb and wine prefix"

begin_step "cross build"
if [ "$arch" = i686 ]; then preset=win32; else preset=win64; fi
cmake --preset "$preset" -B "$build" >"$logs/configure.log" 2>&1 || { cat "$logs/configure.log"; exit 1; }
cmake --build "$build" -j"$jobs" >"$logs/build.log" 2>&1 || { tail -50 "$logs/build.log"; exit 1; }
end_step "cross build"

status=0
begin_step "unit tests under wine"
ctest --test-dir "$build" -j"$jobs" --output-on-failure --timeout 120 || status=1
end_step "unit tests under wine"

begin_step "file and download"
"$root/tests/win32/download.sh" "$build" || status=1
end_step "file and download"

# A host program on the X kit, with an Xvfb of its own: it ends the prefix's wineserver
# first, to put the desktop on its display, so it comes last.
begin_step "end-to-end under wine"
host=$build/host
if cmake -S "$root/tests/win32/host" -B "$host" >"$logs/host-configure.log" 2>&1 &&
  cmake --build "$host" -j"$jobs" >"$logs/host-build.log" 2>&1; then
  HOVER_WIN32_BUILD=$build HOVER_E2E_SHOTS=$build/win32-shots "$host/win32_e2e_tests" || status=1
else
  tail -50 "$logs/host-configure.log" "$logs/host-build.log"
  status=1
fi
end_step "end-to-end under wine"

echo "== times"
printf '%s\n' "${timings[@]}"
echo "screenshots: $build/win32-shots"
exit "$status"
