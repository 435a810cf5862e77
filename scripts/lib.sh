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

# The window managers of the common desktops that the end-to-end tests also run under, and
# the session bus each of them gets (xfwm4 and kwin need one); openbox and icewm are in
# install-deps.sh's own list.
desktop_packages=(dbus-daemon xfwm4 mutter kwin-x11 kwin-style-breeze fluxbox i3-wm)

# The headless Wayland compositors the Wayland suite drives the program on, the tool that
# reads their pixels, and the X server sway runs the X11 program under (the build's
# Wayland packages are in install-deps.sh's own list).
wayland_packages=(sway grim weston xwayland)
