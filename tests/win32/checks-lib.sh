# shellcheck shell=bash
# What download.sh needs beside the installer and the archive: the reporting, bounded
# waits, the probe and the screen, for a program it installed. Sourced; needs DISPLAY and
# WINEPREFIX set up as scripts/win32-test.sh does it, and `build` set to the cross build.
: "${build:?the cross build, set by the script that sources this}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
probe_exe=$build/tests/win32/probe.exe
screen_width=1024
export WINEDEBUG=${WINEDEBUG:--all}
passed=0
failed=0
program_pid=
work=$(mktemp -d)
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ok() { passed=$((passed + 1)); echo "ok - $1"; }
fail() { failed=$((failed + 1)); echo "FAIL - $1${2:+: $2}"; }
# check DESCRIPTION ACTUAL EXPECTED
check() { if [ "$2" = "$3" ]; then ok "$1"; else fail "$1" "got '$2', expected '$3'"; fi; }
# expect DESCRIPTION COMMAND...: the command succeeds.
expect() { local what=$1; shift; if "$@"; then ok "$what"; else fail "$what"; fi; }
# summary NAME: the last line, and the exit code.
summary() { echo "$1: $passed passed, $failed failed"; [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]; }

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

# probe ARGS...: one line from probe.exe.
probe() { "$here/wine-run.sh" "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
# field LINE KEY: the value of KEY=VALUE in a probe line of space-separated words.
field() { tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p" | head -n 1; }
# tab_field LINE KEY: the same for a line of tab-separated values (paths with spaces).
tab_field() { tr '\t' '\n' <<<"$1" | sed -n "s/^$2=//p" | head -n 1; }
# The Unix path of a Windows path, and the value of a Windows environment variable.
unix_path() { winepath -u "$1" 2>/dev/null; }
win_variable() { wine cmd /c echo "%$1%" 2>/dev/null </dev/null | tr -d '\r'; }

# start COMMAND...: runs a wine command in the background.
start() {
  wine "$@" >"$work/program.out" 2>"$work/program.err" </dev/null &
  program_pid=$!
}
# finish TENTHS: waits for the program started last; its exit code in exit_code ("timeout"
# when it still runs at the bound, and then it is killed).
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

# runs_and_closes WHAT COMMAND...: the program comes up, paints its disc, and ends with 0
# when its window is closed.
runs_and_closes() {
  local what=$1
  shift
  start "$@"
  if until_ok 300 window_shown Form1 && set_origin && until_ok 100 client_pixel_is 83 67 255,0,0
  then
    ok "$what: the window comes up and paints"
  else
    fail "$what: the window comes up and paints" "$window_line"
  fi
  probe close Form1 >/dev/null
  finish 100
  check "$what: closed, exit code" "$exit_code" 0
}

shot_file=$work/screen.rgb
screenshot() { import -window root -depth 8 "rgb:$shot_file" 2>/dev/null; }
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
