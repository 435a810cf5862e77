# Helpers shared by the scripts; sourced, not run.

# Waits up to $1 tenths of a second for the command that follows to succeed.
await() {
  local tries=$1
  shift
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# Waits up to $1 tenths of a second for a window manager on $DISPLAY that manages windows:
# one that has announced itself (_NET_SUPPORTING_WM_CHECK) and gives a window mapped after
# that its WM_STATE. Some managers (openbox) announce themselves before they take map
# requests and drop the ones that come meanwhile, so the probe window's map is asked for
# again now and then.
await_wm() {
  local tenths=$1
  wm_announced() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
  await "$tenths" wm_announced || return 1
  local name=wm-probe-$$ probe id='' left=$tenths managed=1
  xmessage -name "$name" -title "$name" -timeout $((tenths / 10 + 1)) probe >/dev/null 2>&1 &
  probe=$!
  while [ "$left" -gt 0 ]; do
    if [ -z "$id" ]; then id=$(xdotool search --name "^$name\$" 2>/dev/null | head -n1 || true); fi
    if [ -n "$id" ]; then
      if xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state'; then
        managed=0
        break
      fi
      if [ $((left % 10)) -eq 0 ]; then xdotool windowmap "$id" >/dev/null 2>&1 || true; fi
    fi
    left=$((left - 1))
    sleep 0.1
  done
  kill "$probe" 2>/dev/null || true
  wait "$probe" 2>/dev/null || true
  return "$managed"
}

# The window managers of the common desktops that the end-to-end tests also run under, and
# the session bus each of them gets (xfwm4 and kwin need one); openbox and icewm are in
# install-deps.sh's own list.
desktop_packages=(dbus-daemon xfwm4 mutter kwin-x11 kwin-style-breeze fluxbox i3-wm twm ctwm pekwm evilwm
  enlightenment x11-xserver-utils)

# The Wayland compositors the Wayland suite drives the program on (sway and weston headless;
# kwin, with its Breeze frame, for the fractional scales the others do not offer, and mutter,
# both nested on Xvfb with a session bus of their own), the tool that reads sway's pixels,
# and the X server sway runs the X11 program under (the build's Wayland packages are in
# install-deps.sh's own list).
wayland_packages=(sway grim weston xwayland kwin-wayland kwin-style-breeze mutter dbus-daemon)
# The font set of a full desktop, for scripts/bench.sh --fonts desktop: a lookup that reads
# every font directory's caches shows what it costs with these.
desktop_font_packages=(fonts-noto-core fonts-noto-cjk)
