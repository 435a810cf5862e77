#!/usr/bin/env bash
# The package test. Builds the Debian package, checks it with desktop-file-validate and
# lintian, installs it into this machine with apt-get, starts the installed program on
# virtual X servers (with no window manager, and with openbox) the way a launcher does,
# checks its window and closes it, then removes the package and checks that its files are
# gone. Needs root, installs what it needs, and exits non-zero on any failure.
#
#   scripts/package-test.sh
#
# It builds in build/package, or in $BUILD_DIR when that is set, with scripts/package.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
started=$SECONDS

# Each stage that ends well counts one; the closing line tells how many did.
passed=0
step() { echo "== $*"; }
ok() { passed=$((passed + 1)); }
fail() {
  echo "package-test: FAILED: $*" >&2
  echo "package-test: $passed passed, 1 failed"
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "run as root: the test installs and removes the package"

# --- what the test needs ------------------------------------------------------------------
scripts/install-deps.sh desktop-file-utils lintian

work=$(mktemp -d)
pids=()
installed_here=no
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$installed_here" = yes ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq hover >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"

# --- the package --------------------------------------------------------------------------
build=${BUILD_DIR:-$root/build/package}
step "Building the package in $build (scripts/package.sh)"
BUILD_DIR=$build scripts/package.sh >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the package build"; }
deb=$(tail -n1 "$work/build.log")
cmake --build "$build" --target x11_probe >>"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "building x11_probe"; }
probe=$build/packaging/x11_probe
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
grep -q 'libx11-6' <<<"$depends" || fail "the dependencies found by dpkg-shlibdeps lack libx11-6"
# The C++ runtime is linked into the program.
if grep -qE 'libstdc\+\+6|libgcc-s1' <<<"$depends"; then
  fail "the program needs the shared C++ runtime: $depends"
fi
ok

contents=$work/contents
dpkg-deb -x "$deb" "$contents"

step "desktop-file-validate"
desktop-file-validate "$contents/usr/share/applications/hover.desktop" ||
  fail "desktop-file-validate"
echo "clean"
ok

step "lintian"
# Errors fail the test; anything below is shown, and explained in docs/install.md.
lintian --fail-on error --display-level '>=pedantic' --tag-display-limit 0 "$deb" ||
  fail "lintian reported errors"
ok

step "The icon is MAINICON"
icon_bmp=$(sed -n 's/^HOVER_ICON_BMP:INTERNAL=//p' "$build/CMakeCache.txt")
icon_png=$contents/usr/share/icons/hicolor/32x32/apps/hover.png
file "$icon_png" | grep -q 'PNG image data, 32 x 32' || fail "hover.png is not a 32x32 PNG"
differing=$(compare -metric AE "$icon_bmp" "$icon_png" null: 2>&1) || true
[ "$differing" = 0 ] || fail "hover.png differs from MAINICON in $differing pixels"
echo "same pixels"
ok

# --- installing ---------------------------------------------------------------------------
step "apt-get install $(basename "$deb")"
if dpkg-query -W -f='${db:Status-Abbrev}' hover 2>/dev/null | grep -q '^ii'; then
  echo "note: hover was installed already; the test replaces it and removes it at the end"
fi
installed_here=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install"; }
dpkg-query -L hover >"$work/files"
expected=(/usr/bin/hover /usr/share/applications/hover.desktop
          /usr/share/icons/hicolor/32x32/apps/hover.png /usr/share/man/man1/hover.1.gz
          /usr/share/doc/hover/copyright /usr/share/doc/hover/changelog.gz)
for f in "${expected[@]}"; do
  [ -f "$f" ] || fail "$f is not installed"
done
# Both backends are in the program: the package installs these files and nothing else, no
# directory of modules beside them.
while read -r f; do
  [ -d "$f" ] && continue
  printf '%s\n' "${expected[@]}" | grep -qxF "$f" || fail "the package installs $f too"
done <"$work/files"
module_dir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/hover
[ ! -e "$module_dir" ] || fail "$module_dir is there: the program should need no modules"
# Nothing of the machine that built it: no path of its build tree.
if grep -qF "$build" /usr/bin/hover; then fail "/usr/bin/hover names the build tree $build"; fi
[ "$(command -v hover)" = /usr/bin/hover ] || fail "the desktop entry's Exec=hover does not find /usr/bin/hover"
man -w hover >/dev/null 2>&1 || echo "note: man -w hover finds no page (is man-db installed?)"
wm_class=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/hover.desktop)
echo "installed; StartupWMClass=$wm_class"
ok

# --- running ------------------------------------------------------------------------------
display_pid=
wm=
start_x() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
  display_pid=$!
  pids+=("$display_pid")
  has_number() { grep -q '^[0-9]' "$work/display"; }
  await 100 has_number || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
}

start_openbox() {
  mkdir -p "$work/home"
  HOME=$work/home openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  await_wm 200 || { cat "$work/openbox.log" >&2; fail "openbox did not start"; }
  wm=openbox
}

prop() { xprop -id "$1" "$2" 2>/dev/null | sed -n 's/^[^=]*= //p' || true; }

# run_once NAME CLOSE [ARGUMENT]: starts /usr/bin/hover as a launcher with startup
# notification does, checks its window, closes it through CLOSE ("client": WM_DELETE_WINDOW
# sent directly; "wm": the window manager's close command) and checks the exit.
run_once() {
  local name=$1 close=$2 argument=${3:-}
  step "Running /usr/bin/hover${argument:+ $argument} ($name)"
  local out=$work/$name
  mkdir -p "$out"

  "$probe" startup-listen 30 >"$out/startup" 2>&1 &
  local listener=$!
  pids+=("$listener")
  listening() { grep -q '^ready$' "$out/startup"; }
  await 100 listening || fail "the startup-notification listener did not start"

  local id="package-test-$name-$$"
  DESKTOP_STARTUP_ID=$id /usr/bin/hover ${argument:+"$argument"} >"$out/stdout" 2>"$out/stderr" &
  local app=$!
  pids+=("$app")

  find_form() { xdotool search --name '^Form1$' | head -n1; }
  found_form() { [ -n "$(find_form)" ]; }
  await 100 found_form || { cat "$out/stderr" >&2; fail "no window Form1 appeared"; }
  local win
  win=$(find_form)

  local class pid machine startup_id
  class=$(prop "$win" WM_CLASS)
  pid=$(prop "$win" _NET_WM_PID)
  machine=$(prop "$win" WM_CLIENT_MACHINE)
  startup_id=$(prop "$win" _NET_STARTUP_ID)
  echo "WM_CLASS $class; _NET_WM_PID $pid; WM_CLIENT_MACHINE $machine; _NET_STARTUP_ID $startup_id"
  [ "$class" = "\"hover\", \"$wm_class\"" ] ||
    fail "WM_CLASS is $class, not \"hover\", \"$wm_class\" as the desktop entry's StartupWMClass"
  [ "$pid" = "$app" ] || fail "_NET_WM_PID is '$pid', not the program's pid $app"
  [ "$machine" = "\"$(uname -n)\"" ] || fail "WM_CLIENT_MACHINE is '$machine', not \"$(uname -n)\""
  [ "$startup_id" = "\"$id\"" ] || fail "_NET_STARTUP_ID is '$startup_id', not \"$id\""

  wait "$listener" || { cat "$out/startup" >&2; fail "no startup-notification remove message"; }
  grep -qx "remove: ID=$id" "$out/startup" ||
    { cat "$out/startup" >&2; fail "the remove message names another ID"; }
  echo "startup notification completed: $(grep '^remove:' "$out/startup")"

  # The manager takes the window in after the program has mapped it and said its start is
  # complete: what the manager makes of it is looked at once it has.
  managed_as() { xprop -id "$win" WM_STATE | grep -q "window state: $1"; }
  if [ -n "$wm" ] && [ "$argument" != -iconic ]; then
    await 100 managed_as Normal || fail "$wm did not take the window in as Normal"
  fi
  case $argument in
    -iconic)
      await 100 managed_as Iconic || fail "-iconic: the window is not iconic"
      echo "iconic";;
    -maximized)
      maximized() {
        local state
        state=$(prop "$win" _NET_WM_STATE)
        [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
      }
      await 50 maximized || fail "-maximized: _NET_WM_STATE is '$(prop "$win" _NET_WM_STATE)'"
      echo "maximized";;
  esac

  case $close in
    client) "$probe" delete-window "$win" || fail "could not send WM_DELETE_WINDOW" ;;
    wm) wmctrl -i -c "$win" || fail "wmctrl could not close the window" ;;
  esac
  local ended=no status=0
  for _ in $(seq 100); do
    if ! kill -0 "$app" 2>/dev/null; then ended=yes; break; fi
    sleep 0.1
  done
  [ "$ended" = yes ] || { kill "$app"; fail "the program did not exit within 10 s of closing"; }
  wait "$app" || status=$?
  [ "$status" -eq 0 ] || { cat "$out/stderr" >&2; fail "exit code $status after closing the window"; }
  [ ! -s "$out/stdout" ] || { cat "$out/stdout" >&2; fail "the program wrote to standard output"; }
  if [ -s "$out/stderr" ]; then
    echo "standard error (not a failure):"
    sed 's/^/  /' "$out/stderr"
  fi
  echo "closed; exit code 0; nothing on standard output"
  ok
}

start_x
run_once no-wm client
kill "$display_pid"
wait "$display_pid" 2>/dev/null || true

start_x
start_openbox
run_once openbox wm
run_once openbox-iconic wm -iconic
run_once openbox-maximized wm -maximized

# --- removing -----------------------------------------------------------------------------
step "apt-get remove hover"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq hover >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get remove"; }
installed_here=no
if dpkg-query -W -f='${db:Status-Abbrev}' hover 2>/dev/null | grep -q '^i'; then
  fail "hover is still installed"
fi
left=()
while read -r f; do
  # Shared folders such as /usr/share/man stay; what is the package's own must go.
  if [ -f "$f" ] || [ -L "$f" ]; then left+=("$f"); fi
done <"$work/files"
[ -e /usr/share/doc/hover ] && left+=(/usr/share/doc/hover)
[ ${#left[@]} -eq 0 ] || fail "left behind: ${left[*]}"
echo "all $(wc -l <"$work/files") paths of the package are gone or shared"
ok

echo "package-test: took $((SECONDS - started)) s"
echo "package-test: $passed passed, 0 failed"
