#include "frame_extents.h"

#include "xlib.h"
#include <poll.h>

#include <algorithm>

#include "outside.h"
#include "properties.h"

namespace tk::x11 {

namespace {

std::optional<Window> supportingWmWindow(const Connection& c) {
  const Atom check = c.atoms().netSupportingWmCheck;
  auto onRoot = readLongs(c, c.root(), check, XA_WINDOW);
  if (!onRoot || onRoot->empty()) return std::nullopt;
  const Window wm = (*onRoot)[0];
  ErrorTrap trap(c.display());
  auto onChild = readLongs(c, wm, check, XA_WINDOW);
  if (trap.failed() || !onChild || onChild->empty() || (*onChild)[0] != wm) return std::nullopt;
  return wm;
}

struct ExtentsNotify {
  Window window;
  Atom property;
};

Bool isExtentsNotify(Display*, XEvent* event, XPointer arg) {
  const auto* wanted = reinterpret_cast<const ExtentsNotify*>(arg);
  return event->type == PropertyNotify && event->xproperty.window == wanted->window &&
                 event->xproperty.atom == wanted->property
             ? True
             : False;
}

}  // namespace

bool wmSupports(const Connection& c, Atom atom) {
  if (!supportingWmWindow(c)) return false;
  auto supported = readLongs(c, c.root(), c.atoms().netSupported, XA_ATOM);
  return supported && std::find(supported->begin(), supported->end(), atom) != supported->end();
}

std::optional<FrameExtents> readFrameExtents(const Connection& c, Window w) {
  auto values = readLongs(c, w, c.atoms().netFrameExtents, XA_CARDINAL);
  if (!values) return std::nullopt;
  // Any client may write the property, and the client's size is computed from it.
  const auto sides = plausibleFrame(*values, Size{DisplayWidth(c.display(), c.screen()),
                                                  DisplayHeight(c.display(), c.screen())});
  if (!sides) return std::nullopt;
  return FrameExtents{(*sides)[0], (*sides)[1], (*sides)[2], (*sides)[3]};
}

FrameExtents requestFrameExtents(const Connection& c, Window w,
                                 std::chrono::milliseconds bound) {
  if (!wmSupports(c, c.atoms().netRequestFrameExtents)) return {};

  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = w;
  request.xclient.message_type = c.atoms().netRequestFrameExtents;
  request.xclient.format = 32;
  XSendEvent(c.display(), c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &request);

  // Only the PropertyNotify that answers is taken out of the queue; everything else stays
  // for the event loop.
  ExtentsNotify wanted{w, c.atoms().netFrameExtents};
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    XEvent event;
    if (XCheckIfEvent(c.display(), &event, isExtentsNotify,
                      reinterpret_cast<XPointer>(&wanted)) == True) {
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{c.fd(), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()) + 1);
  }
  return readFrameExtents(c, w).value_or(FrameExtents{});
}

}  // namespace tk::x11
