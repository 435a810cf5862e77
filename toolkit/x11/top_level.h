// Top-level windows: creating them, and telling the window manager who they are, where they
// go and how they start.
//
// Everything the WM reads is set before the first map (ICCCM 4.1.2, EWMH): names, class,
// protocols, pid, icon, group, size hints, the initial state.
#pragma once

#include "xlib.h"

#include <string>

#include "connection.h"
#include "toolkit/seam/backend.h"
#include "toolkit/seam/geometry.h"

namespace tk::x11 {

// The input a program window selects.
constexpr long kTopLevelEvents = ExposureMask | StructureNotifyMask | PointerMotionMask |
                                 ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                                 LeaveWindowMask | PropertyChangeMask;

// A window with the screen's default visual, hidden, with no background (whoever owns it
// paints every pixel, so the server never flashes a background first) and the given size.
Window createTopLevel(const Connection& c, const Rect& client, long eventMask);

// WM_NAME and _NET_WM_NAME; WM_ICON_NAME and _NET_WM_ICON_NAME.
void setNames(const Connection& c, Window w, const std::string& caption,
              const std::string& iconName);

// WM_CLASS, WM_CLIENT_LEADER, WM_CLIENT_MACHINE, _NET_WM_PID and WM_PROTOCOLS
// (WM_DELETE_WINDOW, _NET_WM_PING). leader 0 leaves the window its own. WM_CLASS is the
// program's file name and the application title with its first letter upper-cased (the
// program's name when there is no title): task bars that group windows or match them to a
// desktop entry (StartupWMClass) go by the class.
void setClientIdentity(const Connection& c, Window w, Window leader,
                       const std::string& applicationTitle);

// _NET_WM_ICON: width, height, then ARGB, opaque.
void setNetIcon(const Connection& c, Window w, const PixelImage& icon);

// The WM_HINTS fields the backend uses; written as a whole whenever one changes.
struct WmHints {
  Window group = 0;
  Pixmap iconPixmap = 0;
  bool iconic = false;
};
void setWmHints(const Connection& c, Window w, const WmHints& hints);

// WM_NORMAL_HINTS with a user-given position and size, NorthWest gravity so that (x, y)
// names the frame's top-left corner (ICCCM 4.1.2.3), and optionally a fixed size.
void setPlacementHints(const Connection& c, Window w, Point frameCorner, Size client,
                       bool fixedSize);

// What the window manager says of the window's state, each property read on its own (a
// round trip each), so that a change of one is followed by one reading: WM_STATE Iconic;
// _NET_WM_STATE with both maximised atoms.
bool readIconic(const Connection& c, Window w);
bool readMaximized(const Connection& c, Window w);
// The state the window is in as the window manager shows it: iconic, then maximised, else
// Normal.
ShowState showStateOf(bool iconic, bool maximized);

// A window that was to start minimised: true once the WM has taken it in iconic, or, when it
// mapped it normal anyway (WM_STATE Normal: mutter ignores the initial state), once it has
// been asked to minimise it through WM_CHANGE_STATE (ICCCM 4.1.4), which does not activate
// it. Not when WM_STATE has changed again since the notice being handled: then the Normal
// read is someone's restore of a window the WM took in minimised. False while the WM has
// not said (no WM_STATE, or Withdrawn).
bool settleMinimizedStart(const Connection& c, Window w);

// Changes _NET_WM_STATE maximised atoms of a mapped window through the WM (EWMH
// _NET_WM_STATE client message); add false removes them.
void requestMaximized(const Connection& c, Window w, bool add);

}  // namespace tk::x11

namespace tk::x11 {

// WM_PROTOCOLS _NET_WM_PING: the WM asks whether the client still responds; the answer is
// the same message sent back to the root (EWMH, "_NET_WM_PING").
bool isPing(const Connection& c, const XEvent& e);
void answerPing(const Connection& c, const XEvent& e);

}  // namespace tk::x11
