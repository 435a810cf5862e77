#!/usr/bin/env bash
# Builds the release configuration and runs the program. Arguments go to the
# program (-iconic, -maximized).
#
# With a usable display the program runs there in the foreground. Without one
# it runs on a private virtual X server with a window manager; the script saves
# screenshots of the normal and the hover picture, closes the window through
# the window manager and exits with the program's exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target hover -j"$(nproc)"

exe=$root/build/release/app/hover
if [ ! -x "$exe" ]; then
  echo "Built the libraries and tests in build/release; there is no program yet ($exe)."
  exit 0
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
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

wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
HOME=$work openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
await 100 wm_ready || { echo "openbox did not start" >&2; exit 1; }

"$exe" "$@" 2>"$work/hover.stderr" &
app=$!
pids+=("$app")

# The program's exit code, killing it if it has not ended within 10 s.
wait_app() {
  (sleep 10 && echo "The program did not exit; killing it." >&2 && kill "$app") 2>/dev/null &
  local watchdog=$! status=0
  wait "$app" || status=$?
  kill "$watchdog" 2>/dev/null || true
  wait "$watchdog" 2>/dev/null || true
  cat "$work/hover.stderr" >&2
  return "$status"
}

form_window() { xdotool search --onlyvisible --name '^Form1$' | head -n1; }
found_form() { [ -n "$(form_window)" ]; }
if ! await 100 found_form; then
  # A start-up error shows its box instead of the window.
  import -window root "$shots/startup.png" || true
  echo "The window Form1 did not appear; the screen is in $shots/startup.png." >&2
  xdotool key Return 2>/dev/null || true
  status=0
  wait_app || status=$?
  exit "$status"
fi
win=$(form_window)

# The client's origin on the screen.
origin=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }')
read -r cx cy <<<"$origin"

sleep 0.5  # the first paint
import -window root "$shots/normal.png"
# Onto the disc's centre; the switch follows at the next 50 ms tick.
xdotool mousemove $((cx + 83)) $((cy + 67))
sleep 0.5
import -window root "$shots/hover.png"

wmctrl -c Form1
status=0
wait_app || status=$?
echo "Screenshots (the whole virtual screen, 1280x1024):"
echo "  normal picture: $shots/normal.png"
echo "  hover picture:  $shots/hover.png"
echo "The program exited with code $status."
exit "$status"
