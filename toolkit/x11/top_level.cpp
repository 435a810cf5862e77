/*
 * Creates top-level windows, writes the properties by which a window manager knows and places
 * them, and reads back the state it reports. The functions keep nothing between calls: they work
 * on a connection and a window id, and the lasting state is in the X server. Names and hints are
 * written to the window itself, while state changes of a mapped window go as messages to the root,
 * so their outcome shows only in a later property read.
 */
#include "top_level.h"

#include "xlib.h"
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "toolkit/posix/process_info.h"
#include "properties.h"

namespace tk::x11 {

Window createTopLevel(const Connection& c, const Rect& client, long eventMask) {
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = kNone;
  // Without a border pixel the border is copied from the parent, which is a BadMatch when the
  // depths differ, even at width 0.
  attributes.border_pixel = 0;
  // On a resize the old pixels stay where they were; only the new strip is exposed.
  attributes.bit_gravity = NorthWestGravity;
  attributes.event_mask = eventMask;
  attributes.colormap = DefaultColormap(c.display(), c.screen());
  // X refuses a width or height of 0 with BadValue, and a negative one would turn huge in the
  // cast, so both are raised to 1 first.
  return XCreateWindow(c.display(), c.root(), client.left, client.top,
                       static_cast<unsigned>(std::max(client.width(), 1)),
                       static_cast<unsigned>(std::max(client.height(), 1)), 0, c.depth(),
                       InputOutput, c.visual(),
                       CWBackPixmap | CWBorderPixel | CWBitGravity | CWEventMask | CWColormap,
                       &attributes);
}

void setNames(const Connection& c, Window w, const std::string& caption,
              const std::string& iconName) {
  setLegacyText(c, w, XA_WM_NAME, caption);
  setUtf8(c, w, c.atoms().netWmName, caption);
  setLegacyText(c, w, XA_WM_ICON_NAME, iconName);
  setUtf8(c, w, c.atoms().netWmIconName, iconName);
}

void setClientIdentity(const Connection& c, Window w, Window leader,
                       const std::string& applicationTitle) {
  const std::string name = posix::programName(posix::commandLine());
  // XClassHint takes non-const pointers, so both strings are locals that outlive the XSetClassHint
  // call.
  std::string resName = name;
  std::string resClass = posix::className(applicationTitle.empty() ? name : applicationTitle);
  XClassHint classHint{resName.data(), resClass.data()};
  XSetClassHint(c.display(), w, &classHint);

  setWindow(c, w, c.atoms().wmClientLeader, leader != 0 ? leader : w);

  std::string host = posix::hostName();
  if (!host.empty()) {
    XTextProperty machine{reinterpret_cast<unsigned char*>(host.data()), XA_STRING, 8,
                          host.size()};
    XSetWMClientMachine(c.display(), w, &machine);
  }
  const long pid = getpid();
  setCardinals(c, w, c.atoms().netWmPid, std::span(&pid, 1));

  // Listing a protocol is a promise: closing then arrives as a message instead of a killed
  // connection, and a ping left unanswered makes the program look hung.
  Atom protocols[] = {c.atoms().wmDeleteWindow, c.atoms().netWmPing};
  XSetWMProtocols(c.display(), w, protocols, 2);
}

void setNetIcon(const Connection& c, Window w, const PixelImage& icon) {
  std::vector<long> data;
  // Readers expect width * height values after the two sizes, so a 16 by 16 icon needs 256 pixels
  // and gives 258 longs.
  data.reserve(2 + icon.pixels.size());
  data.push_back(icon.width);
  data.push_back(icon.height);
  for (Rgb p : icon.pixels) data.push_back(static_cast<long>(0xff000000UL | p));
  setCardinals(c, w, c.atoms().netWmIcon, data);
}

void setWmHints(const Connection& c, Window w, const WmHints& hints) {
  XWMHints wm{};
  // A field counts only when its flag is set, so a group or pixmap of 0 is left out, not sent as
  // an id.
  wm.flags = InputHint | StateHint;
  wm.input = True;
  wm.initial_state = hints.iconic ? IconicState : NormalState;
  if (hints.group != 0) {
    wm.flags |= WindowGroupHint;
    wm.window_group = hints.group;
  }
  if (hints.iconPixmap != 0) {
    wm.flags |= IconPixmapHint;
    wm.icon_pixmap = hints.iconPixmap;
  }
  XSetWMHints(c.display(), w, &wm);
}

void setPlacementHints(const Connection& c, Window w, Point frameCorner, Size client,
                       bool fixedSize) {
  XSizeHints hints{};
  hints.flags = USPosition | USSize | PWinGravity;
  hints.x = frameCorner.x;
  hints.y = frameCorner.y;
  hints.width = client.width;
  hints.height = client.height;
  // With a frame 4 wide at the left and 24 high at the top, a corner of (100, 50) puts the client
  // at (104, 74).
  hints.win_gravity = NorthWestGravity;
  if (fixedSize) {
    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = hints.max_width = client.width;
    hints.min_height = hints.max_height = client.height;
  }
  XSetWMNormalHints(c.display(), w, &hints);
}

bool readIconic(const Connection& c, Window w) {
  // The property's type is the WM_STATE atom too, and its first value is the state. A missing or
  // empty property reads as not iconic.
  auto wmState = readLongs(c, w, c.atoms().wmState, c.atoms().wmState);
  return wmState && !wmState->empty() && (*wmState)[0] == IconicState;
}

bool readMaximized(const Connection& c, Window w) {
  auto net = readLongs(c, w, c.atoms().netWmState, XA_ATOM);
  if (!net) return false;
  auto has = [&](Atom a) { return std::find(net->begin(), net->end(), a) != net->end(); };
  // A window maximised in one direction only does not count.
  return has(c.atoms().netWmStateMaximizedVert) && has(c.atoms().netWmStateMaximizedHorz);
}

ShowState showStateOf(bool iconic, bool maximized) {
  // A maximised window that is then minimised can report both; iconic wins.
  if (iconic) return ShowState::Minimized;
  return maximized ? ShowState::Maximized : ShowState::Normal;
}

namespace {

// Whether a later change of w's WM_STATE waits in Xlib's queue, left there. Read after the
// property, it sees every change made before the read: each brought its PropertyNotify
// ahead of the reply.
bool laterStateQueued(const Connection& c, Window w) {
  struct Wanted {
    Window window;
    Atom atom;
    bool seen;
  } wanted{w, c.atoms().wmState, false};
  XEvent unused;
  XCheckIfEvent(
      c.display(), &unused,
      [](Display*, XEvent* e, XPointer arg) -> int {
        auto& want = *reinterpret_cast<Wanted*>(arg);
        want.seen = want.seen || (e->type == PropertyNotify && e->xproperty.window == want.window &&
                                  e->xproperty.atom == want.atom);
        // Refusing each event makes XCheckIfEvent walk the whole queue and remove nothing, so the
        // result travels through seen.
        return False;
      },
      reinterpret_cast<XPointer>(&wanted));
  return wanted.seen;
}

}  // namespace

bool settleMinimizedStart(const Connection& c, Window w) {
  // If the WM set Iconic and the user restored the window before the first notice was handled,
  // this reads Normal while the second notice is still queued, and no minimise request is sent.
  auto wmState = readLongs(c, w, c.atoms().wmState, c.atoms().wmState);
  if (!wmState || wmState->empty()) return false;
  switch ((*wmState)[0]) {
    case NormalState:
      // Normal now, and the state changed again since the WM's first word: someone (the
      // user, a task bar) has restored the window the WM took in minimised. Left as it is.
      if (laterStateQueued(c, w)) return true;
      XIconifyWindow(c.display(), w, c.screen());
      return true;
    case IconicState:
      return true;
    default:
      return false;
  }
}

void requestMaximized(const Connection& c, Window w, bool add) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = c.atoms().netWmState;
  event.xclient.format = 32;
  event.xclient.data.l[0] = add ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
  event.xclient.data.l[1] = static_cast<long>(c.atoms().netWmStateMaximizedVert);
  event.xclient.data.l[2] = static_cast<long>(c.atoms().netWmStateMaximizedHorz);
  event.xclient.data.l[3] = 1;  // from a normal application
  // The WM selects the substructure events on the root, so these masks are what bring the request
  // to it.
  XSendEvent(c.display(), c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
}

}  // namespace tk::x11

namespace tk::x11 {

bool isPing(const Connection& c, const XEvent& e) {
  // WM_DELETE_WINDOW arrives under the same message type; only the first data value tells them
  // apart.
  return e.type == ClientMessage && e.xclient.message_type == c.atoms().wmProtocols &&
         static_cast<Atom>(e.xclient.data.l[0]) == c.atoms().netWmPing;
}

void answerPing(const Connection& c, const XEvent& e) {
  XEvent reply = e;
  // Only the window changes: the copied data keeps the timestamp and client window by which the WM
  // matches the answer to its ping.
  reply.xclient.window = c.root();
  XSendEvent(c.display(), c.root(), False, SubstructureNotifyMask | SubstructureRedirectMask,
             &reply);
}

}  // namespace tk::x11
