#!/usr/bin/env bash
# Builds the program alone (in build/run: no tests, no benchmark) and runs it. Arguments go
# to the program (-iconic, -maximized).
#
# With a display (a Wayland compositor's socket, or an X display that is served) the
# program runs there in the foreground. Without one it runs on a private virtual X server
# with a window manager; the script saves screenshots of the normal and the hover picture,
# closes the window through the window manager and exits with the program's exit code.
# Only then does it install the virtual server and the screenshot tools as well.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Told without connecting, as the program chooses: a Wayland socket, or a local X display
# whose socket is there (a remote one is taken on trust).
wayland_served() {
  local name=${WAYLAND_DISPLAY:-}
  [ -n "$name" ] || return 1
  [ "${name#/}" != "$name" ] || name=${XDG_RUNTIME_DIR:-/nonexistent}/$name
  [ -S "$name" ]
}
x_served() {
  [ -n "${DISPLAY:-}" ] || return 1
  case $DISPLAY in
    :*) local n=${DISPLAY#:} && [ -S "/tmp/.X11-unix/X${n%%.*}" ] ;;
    *) true ;;
  esac
}
served=no
if wayland_served || x_served; then served=yes; fi
if [ $served = yes ]; then
  scripts/install-deps.sh --run
else
  scripts/install-deps.sh --run --screenshots
fi
build=$root/build/run
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHOVER_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target hover -j"$(nproc)"
exe=$build/app/hover
if [ $served = yes ]; then
  exec "$exe" "$@"
fi

# No display: a virtual one.
shots=$root/build/shots
mkdir -p "$shots"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=scripts/lib.sh
. "$root/scripts/lib.sh"

has_number() { grep -q '^[0-9]' "$work/display"; }
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
await 100 has_number || { echo "Xvfb did not start; see its log:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

HOME=$work openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
await_wm 200 || { echo "openbox did not start; see its log:" >&2; cat "$work/openbox.log" >&2; exit 1; }

"$exe" "$@" 2>"$work/hover.stderr" &
app=$!
pids+=("$app")

# The program's exit code, killing it if it has not ended within 10 s.
app_ended() { ! kill -0 "$app"; }
wait_app() {
  local status=0
  if ! await 100 app_ended; then
    echo "The program did not exit; killing it." >&2
    kill "$app" 2>/dev/null || true
  fi
  wait "$app" || status=$?
  cat "$work/hover.stderr" >&2
  return "$status"
}

form_window() { xdotool search --onlyvisible --name '^Form1$' | head -n1; }
# A start-up error shows its box instead of the window.
box_window() { xdotool search --onlyvisible --name '^Application Error$' | head -n1; }
# Started minimised (-iconic), the window is there but not shown until someone restores it.
iconic_window() {
  local id
  for id in $(xdotool search --name '^Form1$'); do
    if xprop -id "$id" WM_STATE | grep -q 'window state: Iconic'; then
      echo "$id"
      return
    fi
  done
}
appeared() { [ -n "$(form_window)" ] || [ -n "$(box_window)" ] || [ -n "$(iconic_window)" ] || app_ended; }
await 100 appeared || true
# Restored as from a task bar, so that the screenshots show the window all the same.
icon=$(iconic_window 2>/dev/null || true)
if [ -z "$(form_window)" ] && [ -n "$icon" ]; then
  wmctrl -i -a "$icon"
  shown() { [ -n "$(form_window)" ]; }
  await 100 shown || true
fi
if [ -z "$(form_window)" ]; then
  import -window root "$shots/startup.png" || true
  echo "The window Form1 did not appear; the screen is in $shots/startup.png." >&2
  # Return, as a user would, until the box goes (it may not have the focus at once).
  dismissed() { xdotool key Return 2>/dev/null || true; app_ended; }
  [ -z "$(box_window)" ] || await 50 dismissed || true
  status=0
  wait_app || status=$?
  exit "$status"
fi
win=$(form_window)

# The client's place and size on the screen as they are now (the manager may still be
# placing or maximising it), and the colour of one pixel of the screen, as #RRGGBB.
client() {
  read -r cx cy cw ch < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ { x = $4 }
    /Absolute upper-left Y/ { y = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 }
    END { print x, y, w, h }')
}
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'; }
# Red 40 pixels left of the disc's centre: the normal picture's, or the hover picture's.
shows() { client && [ "$(pixel $((cx + 43)) $((cy + 67)))" = "$1" ]; }
# Painted: the disc's centre red, and the last of the bands the window is painted in, whose
# bottom-right corner shows the background of the top-left one.
painted() {
  client && [ "$(pixel $((cx + 83)) $((cy + 67)))" = '#FF0000' ] &&
    [ "$(pixel $((cx + cw - 1)) $((cy + ch - 1)))" = "$(pixel "$cx" "$cy")" ]
}
normal='#B10000' hover='#EA0000'

await 100 painted && await 100 shows "$normal" || echo "The window was not painted in time." >&2
import -window root "$shots/normal.png"
# Onto the disc's centre; the switch follows at the next 50 ms tick.
xdotool mousemove $((cx + 83)) $((cy + 67))
await 100 shows "$hover" || echo "The hover picture did not show in time." >&2
import -window root "$shots/hover.png"

wmctrl -c Form1
status=0
wait_app || status=$?
echo "Screenshots (the whole virtual screen, 1280x1024):"
echo "  normal picture: $shots/normal.png"
echo "  hover picture:  $shots/hover.png"
echo "The program exited with code $status."
exit "$status"
