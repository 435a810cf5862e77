#!/usr/bin/env bash
# End-to-end tests of hover.exe under wine, on wine's own virtual desktop inside Xvfb, so
# that Win32 screen coordinates are the screenshot's pixels: the first paint and the frame,
# minimising, closing, the start-up show states and the refused timer. (The hover walks are
# the C++ walker's, tests/win32/host.) Real XTest input through xdotool; what the system
# knows of a window comes from probe.exe, and the launches that a shortcut or a system out
# of timers would make come from launch.exe.
#
#   tests/win32/e2e.sh BUILD_DIR [SHOT_DIR]
#
# Needs DISPLAY and WINEPREFIX set up as scripts/win32-test.sh does it (virtual desktop of
# 1024x768 filling the screen, no crash dialog, the fonts in place). Every wait polls with
# a generous bound; each check prints one line, and the run ends with "N passed, N failed".
set -uo pipefail

build=${1:?usage: e2e.sh BUILD_DIR [SHOT_DIR]}
shots=${2:-$build/win32-shots}
here=$(cd "$(dirname "$0")" && pwd)
hover=$build/app/hover.exe
probe_exe=$build/tests/win32/probe.exe
launch_exe=$build/tests/win32/launch.exe
screen_width=1024
export WINEDEBUG=${WINEDEBUG:--all}

work=$(mktemp -d)
mkdir -p "$shots"
passed=0
failed=0
program_pid=
program_log=

cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# --- reporting ----------------------------------------------------------------------------

ok() { passed=$((passed + 1)); echo "ok - $1"; }
fail() { failed=$((failed + 1)); echo "FAIL - $1${2:+: $2}"; }
# check DESCRIPTION ACTUAL EXPECTED
check() { if [ "$2" = "$3" ]; then ok "$1"; else fail "$1" "got '$2', expected '$3'"; fi; }
# expect DESCRIPTION COMMAND...: the command succeeds.
expect() { local what=$1; shift; if "$@"; then ok "$what"; else fail "$what"; fi; }

# --- waiting ------------------------------------------------------------------------------

# until_ok TENTHS COMMAND...: polls every 0.1 s until the command succeeds, at most TENTHS times.
until_ok() {
  local tries=$1
  shift
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -le 0 ] && return 1
    sleep 0.1
  done
}

# --- wine ---------------------------------------------------------------------------------

# The Windows name of a file: the prefix's drive Z: is the Unix root.
winpath() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); echo "Z:${p//\//\\}"; }

# probe ARGS...: one line from probe.exe.
probe() { "$here/wine-run.sh" "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }

# field LINE KEY: the value of KEY=VALUE in a probe line.
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p" | head -n 1; }

# start NAME COMMAND...: runs a wine command in the background, its output in NAME's log.
start() {
  local name=$1
  shift
  program_log=$work/$name
  wine "$@" >"$program_log.out" 2>"$program_log.err" </dev/null &
  program_pid=$!
}

# finish TENTHS: waits for the program started last; its exit code goes to exit_code
# ("timeout" when it still runs at the bound, and then it is killed).
exit_code=
finish() {
  local tries=$1
  exit_code=timeout
  while kill -0 "$program_pid" 2>/dev/null; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then
      kill "$program_pid" 2>/dev/null
      wait "$program_pid" 2>/dev/null
      program_pid=
      return
    fi
    sleep 0.1
  done
  wait "$program_pid"
  exit_code=$?
  program_pid=
}

window_line=
# window_shown TITLE: the window exists and is visible; its probe line in window_line.
window_shown() {
  window_line=$(probe window "$1")
  [ "$(field "$window_line" found)" = 1 ] && [ "$(field "$window_line" visible)" = 1 ]
}

# --- the screen ---------------------------------------------------------------------------

shot_file=$work/screen.rgb
screenshot() { import -window root -depth 8 "rgb:$shot_file" 2>/dev/null; }
save_shot() { import -window root "$shots/$1.png" 2>/dev/null; }
# pixel X Y: "R,G,B" of the last screenshot.
pixel() {
  od -An -tu1 -j $((($2 * screen_width + $1) * 3)) -N3 "$shot_file" | awk '{ print $1 "," $2 "," $3 }'
}
origin_x=0
origin_y=0
set_origin() { local o; o=$(field "$window_line" origin); origin_x=${o%,*}; origin_y=${o#*,}; }
client_pixel() { pixel $((origin_x + $1)) $((origin_y + $2)); }
# client_pixel_is X Y RGB: a fresh screenshot shows RGB at client (X, Y).
client_pixel_is() { screenshot && [ "$(client_pixel "$1" "$2")" = "$3" ]; }
move_client() { xdotool mousemove $((origin_x + $1)) $((origin_y + $2)); }

face=240,240,240
normal_probe=177,0,0  # 40 px left of the disc's centre, in the normal picture
hover_probe=234,0,0   # and in the hover picture
# The picture shown, as seen at client (43, 67).
picture_is() { client_pixel_is 43 67 "$1"; }

# ==========================================================================================
echo "# a normal start"
start normal "$hover"
if until_ok 300 window_shown Form1 && set_origin && until_ok 100 client_pixel_is 83 67 255,0,0; then
  ok "the window comes up and paints"
else
  fail "the window comes up and paints" "$window_line"
fi
set_origin
check "outer rectangle" "$(field "$window_line" outer)" 193,166,285,289
check "neither minimised nor maximised" "$(field "$window_line" iconic)$(field "$window_line" zoomed)" 00
check "owned by the application window" "$(field "$window_line" owner)" 1
check "the owner carries the title" "$(field "$window_line" ownerTitle)" hover
check "the owner is shown, without size, unowned, not a tool window" \
  "$(field "$window_line" ownerVisible) $(field "$window_line" ownerSize) $(field "$window_line" ownerOwned)$(field "$window_line" ownerToolWindow)" \
  "1 0x0 00"
save_shot first-paint
screenshot
desktop=$(pixel 5 5)
check "desktop left of x=193" "$(pixel 192 200)" "$desktop"
expect "the frame from x=193" [ "$(pixel 193 200)" != "$desktop" ]
check "desktop above y=166" "$(pixel 300 165)" "$desktop"
expect "the frame from y=166" [ "$(pixel 300 166)" != "$desktop" ]
check "desktop right of x=477" "$(pixel 478 300)" "$desktop"
expect "the frame up to x=477" [ "$(pixel 477 300)" != "$desktop" ]
check "desktop below y=454" "$(pixel 300 455)" "$desktop"
expect "the frame up to y=454" [ "$(pixel 300 454)" != "$desktop" ]
caption=$(field "$window_line" caption)
close_at=$(field "$window_line" close)
check "the caption shows the program's icon" \
  "$(pixel $(((origin_x + ${caption%%,*}) / 2)) "${close_at#*,}")" 255,0,0

while read -r what x y rgb; do
  check "first paint: $what" "$(client_pixel "$x" "$y")" "$rgb"
done <<EOF
disc-centre 83 67 255,0,0
outline,left-end-of-the-centre-row 33 67 102,0,0
outline,right-end-of-the-centre-row 133 67 102,0,0
outline,top-of-the-centre-column 83 17 102,0,0
40px-left-of-the-centre 43 67 $normal_probe
white-top-left-corner-keyed 32 16 $face
white-top-right-corner-keyed 134 16 $face
white-bottom-left-corner-keyed 32 118 $face
2px-strip-right-of-the-picture 135 50 $face
2px-strip-below-the-picture 83 120 $face
where-hidden-Image2-lies 200 60 $face
where-hidden-Image3-lies 200 180 $face
EOF

echo "# minimised to the task-bar button and back"
move_client 200 200
until_ok 50 picture_is "$normal_probe"
probe minimize Form1 >/dev/null
window_hidden_behind_button() {
  window_line=$(probe window Form1)
  [ "$(field "$window_line" visible)$(field "$window_line" ownerIconic)" = 01 ]
}
expect "the minimise button hides the window behind the minimised task-bar button" \
  until_ok 50 window_hidden_behind_button
probe restore Form1 >/dev/null
expect "the task-bar button brings it back" until_ok 50 window_shown Form1
check "in its place" "$(field "$window_line" outer) $(field "$window_line" ownerIconic)" "193,166,285,289 0"
expect "showing the normal picture" until_ok 50 picture_is "$normal_probe"
move_client 83 67
expect "and hover switching goes on" until_ok 50 picture_is "$hover_probe"

echo "# the close button"
xdotool mousemove "${close_at%,*}" "${close_at#*,}" click 1
finish 100
check "closing by the close button exits with 0" "$exit_code" 0
check "the window is gone" "$(field "$(probe window Form1)" found)" 0

# ==========================================================================================
echo "# start-up show states"
hover_win=$(winpath "$hover")

# window_state_is ICONIC ZOOMED: the window's state, as the probe sees it now.
window_state_is() {
  window_line=$(probe window Form1)
  [ "$(field "$window_line" iconic)$(field "$window_line" zoomed)" = "$1$2" ]
}

# start_state NAME ICONIC ZOOMED COMMAND...: starts the program and checks its state.
start_state() {
  local name=$1 iconic=$2 zoomed=$3
  shift 3
  start "$name" "$@"
  if until_ok 300 window_shown Form1; then
    until_ok 50 window_state_is "$iconic" "$zoomed"
    check "$name: minimised, maximised" "$(field "$window_line" iconic)$(field "$window_line" zoomed)" "$iconic$zoomed"
  else
    fail "$name: the window comes up" "$window_line"
  fi
  save_shot "$name"
}

# close_and_finish NAME [keyboard]: closes the window by WM_CLOSE, as the system menu's
# Close sends it, or by Alt+F4; the exit code must be 0.
close_and_finish() {
  local how=WM_CLOSE
  if [ "${2:-}" = keyboard ]; then
    how=Alt+F4
    xdotool key alt+F4
  else
    probe close Form1 >/dev/null
  fi
  finish 100
  check "$1: closed by $how, exit code 0 passed through" "$exit_code" 0
}

start_state start-max 0 1 start /wait /max "$hover_win"
set_origin
check "start-max: the client area starts at the screen's left edge" "$origin_x" 0
expect "start-max: the disc stays at its place in the client area" until_ok 100 client_pixel_is 83 67 255,0,0
close_and_finish start-max

start_state start-min 0 0 start /wait /min "$hover_win"
check "start-min: SW_SHOWMINIMIZED opens the window normal, in its place" "$(field "$window_line" outer)" 193,166,285,289
set_origin
expect "start-min: and paints it" until_ok 100 client_pixel_is 83 67 255,0,0
check "start-min: active" "$(field "$window_line" foreground)" 1
close_and_finish start-min keyboard

start shortcut-minimised "$launch_exe" --show 7 "$hover_win"
expect "shortcut-minimised: SW_SHOWMINNOACTIVE starts the program as its minimised task-bar button" \
  until_ok 300 window_hidden_behind_button
save_shot shortcut-minimised
check "shortcut-minimised: the button is not activated" "$(field "$window_line" foreground)" 0
probe restore Form1 >/dev/null
expect "shortcut-minimised: the button brings the window up" until_ok 50 window_shown Form1
check "shortcut-minimised: normal, in its place" \
  "$(field "$window_line" iconic)$(field "$window_line" zoomed) $(field "$window_line" outer)" "00 193,166,285,289"
set_origin
expect "shortcut-minimised: and painted" until_ok 100 client_pixel_is 83 67 255,0,0
close_and_finish shortcut-minimised
check "shortcut-minimised: the launcher saw the program end" "$(tr -d '\r' <"$program_log.out" | grep -c '^exit code=0$')" 1

# ==========================================================================================
echo "# the refused timer"
start refused-timer "$launch_exe" --refuse-timers "$hover_win"
box_line=
# As a person sees it: visible, with its text control made (the dialog exists before both).
box_shown() {
  box_line=$(probe box "Application Error")
  [ "$(field "$box_line" found)" = 1 ] && [ "$(field "$box_line" visible)" = 1 ] &&
    [ "$(field "$box_line" textctl)" = 1 ]
}
if until_ok 300 box_shown; then
  ok "the \"Application Error\" box comes up"
  save_shot error-box
  text=${box_line#* text=}
  if [[ $text =~ ^Exception\ EReadError\ in\ module\ hover\.exe\ at\ [0-9A-F]{8}\.\\r\\nError\ reading\ Timer1\.OnTimer:\ Not\ enough\ timers\ available\.\\r\\n$ ]]; then
    ok "its text names the kind, the module, the address and the message"
  else
    fail "its text names the kind, the module, the address and the message" "$text"
  fi
  check "it has no owner, an error icon and an OK button" \
    "$(field "$box_line" owner)$(field "$box_line" icon)$(field "$box_line" ok)" 011
  check "the main window was never shown" "$(field "$(probe window Form1)" visible)" ""
  # The box may not have the focus the moment it appears: keep pressing until it goes.
  for _ in $(seq 20); do
    xdotool key Return
    sleep 0.5
    kill -0 "$program_pid" 2>/dev/null || break
  done
  finish 10
  check "dismissed with Return, the program exits with 1" "$exit_code" 1
else
  fail "the \"Application Error\" box comes up" "$(cat "$program_log.out" "$program_log.err")"
  finish 1
fi

echo "win32-e2e: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
