#!/usr/bin/env bash
# The program's background is the user's button face (set from outside the program, as
# the colour settings do); the disc and its keyed corners stay as they are.
#
#   tests/win32/colours.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: colours.sh BUILD_DIR}
# shellcheck source=tests/win32/checks-lib.sh
source "$(dirname "$0")/checks-lib.sh"
hover=$build/app/hover.exe

# Client points around and on the picture: keyed white corners, the strips beside it, the
# bare form, and the disc.
points="32,16 134,16 135,50 83,120 200,180"
# background_is RGB: every point shows RGB, and the disc is still red.
background_is() {
  screenshot || return 1
  local p
  for p in $points; do [ "$(client_pixel "${p%,*}" "${p#*,}")" = "$1" ] || return 1; done
  [ "$(client_pixel 83 67)" = 255,0,0 ]
}

restore_face() { probe buttonface 240 240 240 >/dev/null; }
trap 'restore_face; cleanup' EXIT

start "$hover"
until_ok 300 window_shown Form1 && set_origin
expect "the background is the scheme's button face" until_ok 100 background_is 240,240,240
probe close Form1 >/dev/null
finish 100
check "closed, exit code" "$exit_code" 0

# wine keeps each process's copy of the colours as it read them at start, so that a change
# reaches the programs started after it only; that the running program repaints when told
# of a change is the backend's own test (ButtonFaceIsTheSystemsAndItsChangeExposesTheWholeForm).
check "the user's colour is set" "$(probe buttonface 200 220 180)" "buttonface=200,220,180"
start "$hover"
until_ok 300 window_shown Form1 && set_origin
expect "the background is the user's button face" until_ok 100 background_is 200,220,180
probe close Form1 >/dev/null
finish 100
check "closed, exit code" "$exit_code" 0

summary win32-colours
