#!/usr/bin/env bash
# The form's automatic scroll bars are the system's: made smaller than Image1, the window
# gets them beside its client area, and their requests and the wheel move Image1 as the
# layer's own bars do elsewhere; the pointer finds the disc where it was scrolled to.
#
#   tests/win32/scrollbars.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: scrollbars.sh BUILD_DIR}
# shellcheck source=tests/win32/checks-lib.sh
source "$(dirname "$0")/checks-lib.sh"
hover=$build/app/hover.exe
# SB_* codes
SB_LINEDOWN=1
SB_BOTTOM=7

xdotool mousemove 900 700  # off the window: the normal picture throughout
start "$hover"
until_ok 300 window_shown Form1 && set_origin
expect "the disc at its place" until_ok 100 client_pixel_is 83 67 255,0,0
check "no bars at the designed size" "$(field "$(probe scrollbars Form1)" horz)$(field "$(probe scrollbars Form1)" vert)" 00

# 100 of Image1's 121 rows: a vertical bar of positions 0..21, the client as wide as before
# less the bar.
probe resize Form1 285 127 >/dev/null
bars=$(probe scrollbars Form1)
check "100 rows high: the system's vertical bar alone" "$(field "$bars" horz)$(field "$bars" vert)" 01
client=$(field "$bars" client)
expect "beside the client area" [ "${client%x*}" -lt 277 ]
check "the client area is 100 high" "${client#*x}" 100

# The disc's top outline row is at 17, its centre at 67 and its bottom outline at 117.
probe scroll Form1 vert $SB_LINEDOWN >/dev/null
expect "a line down moves Image1 up by 8" until_ok 50 client_pixel_is 83 9 102,0,0
probe scroll Form1 vert $SB_BOTTOM >/dev/null
expect "to the end: Image1 up by 21, its bottom row in sight" until_ok 50 client_pixel_is 83 96 102,0,0
check "the disc's centre is there" "$(client_pixel 83 46)" 255,0,0

# Row 5 lies above Image1 unscrolled (it starts at 16), and in it scrolled by 21.
xdotool mousemove $((origin_x + 83)) $((origin_y + 5))
expect "the pointer finds Image1 where it was scrolled to" until_ok 50 client_pixel_is 43 46 234,0,0
xdotool click 4
# Above the disc's top outline, the keyed white shows the form again.
expect "a notch of the wheel up takes it back to the start" until_ok 50 client_pixel_is 83 16 240,240,240

probe resize Form1 285 289 >/dev/null
bars=$(probe scrollbars Form1)
check "at the designed size again, no bars" "$(field "$bars" horz)$(field "$bars" vert) $(field "$bars" client)" "00 277x262"
expect "and the disc at its place" until_ok 50 client_pixel_is 83 67 255,0,0
probe close Form1 >/dev/null
finish 100
check "closed, exit code" "$exit_code" 0

summary win32-scrollbars
