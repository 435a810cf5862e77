#!/usr/bin/env bash
# The Windows program: installs the cross compiler and wine when they are missing,
# cross-builds hover.exe and the unit tests, and runs them under wine on a private
# Xvfb with wine's own virtual desktop. Exits non-zero when anything fails.
#
#   scripts/win32-test.sh [--install-only]
#
# BUILD_DIR (default build/win32) is the cross build, with its own wine prefix in it;
# WIN32_ARCH=x86_64 builds the 64-bit program instead, in build/win64 (the route taken by
# itself when the i386 packages cannot be installed). Timings of each step are printed at
# the end; logs and screenshots stay in the build directory. JOBS (default: every core)
# bounds the build's and the tests' parallel jobs.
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
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "${apt_updated:-}" != yes ]; then apt-get -o DPkg::Lock::Timeout=900 update -qq; apt_updated=yes; fi
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 "${missing[@]}" >/dev/null
}

# The build, the wine run and the X side of the tests. googletest is the source
# package: the unit tests are cross-built with their own copy of it.
common_packages=(cmake make googletest fonts-wine xvfb xauth xdotool imagemagick)

install_i686() {
  apt_install "${common_packages[@]}" g++-mingw-w64-i686-posix wine || return 1
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    [ "$(id -u)" -eq 0 ] || { echo "The i386 architecture is not enabled" >&2; return 1; }
    dpkg --add-architecture i386
    apt_updated=
  fi
  # wine32 pulls its i386 libraries at exactly the amd64 versions, upgrading core
  # packages with them; an archive caught mid-update fails here.
  apt_install wine32:i386
}

install_x86_64() {
  apt_install "${common_packages[@]}" g++-mingw-w64-x86-64-posix wine wine64
}

# --- the run ------------------------------------------------------------------------------

arch=${WIN32_ARCH:-i686}
jobs=${JOBS:-$(nproc)}
begin_step "install"
if [ "$arch" = i686 ]; then
  if ! install_i686; then
    echo "The 32-bit route could not be installed; building the 64-bit program instead." >&2
    arch=x86_64
    install_x86_64
  fi
else
  install_x86_64
fi
end_step "install ($arch)"
[ "${1:-}" = --install-only ] && { printf '%s\n' "${timings[@]}"; exit 0; }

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

begin_step "end-to-end under wine"
"$root/tests/win32/e2e.sh" "$build" "$build/win32-shots" || status=1
end_step "end-to-end under wine"

echo "== times"
printf '%s\n' "${timings[@]}"
echo "screenshots: $build/win32-shots"
exit "$status"
