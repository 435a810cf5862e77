#include "frame_extents.h"

#include "xlib.h"

#include <algorithm>
#include <utility>

#include "outside.h"
#include "properties.h"
#include "top_level.h"

namespace tk::x11 {

namespace {

// A window is re-placed once per change of its frame; a handful covers every WM tried.
constexpr std::size_t kRememberedPlacements = 8;

// The managers that set _NET_FRAME_EXTENTS do so before the map or a few milliseconds
// after it; one that lists the property and has not set it by then is read from its frame.
constexpr auto kFrameLookDelay = std::chrono::milliseconds(100);
// How long a change of the frame window is let settle before it is read.
constexpr auto kFrameSettleDelay = std::chrono::milliseconds(20);

// Deeper than any manager nests a client.
constexpr int kMaxAncestors = 16;

// _NET_MOVERESIZE_WINDOW's first field: the gravity, which fields apply, and that the
// request comes from an application.
constexpr long kMoveResizeX = 1L << 8, kMoveResizeY = 1L << 9, kMoveResizeWidth = 1L << 10,
               kMoveResizeHeight = 1L << 11, kFromApplication = 1L << 12;

Size screenOf(const Connection& c) {
  return Size{DisplayWidth(c.display(), c.screen()), DisplayHeight(c.display(), c.screen())};
}

// w's ancestor that is a child of the root; w itself when it is not reparented, 0 when
// the tree cannot be read (w or an ancestor is gone).
Window topLevelAncestor(const Connection& c, Window w) {
  Window at = w;
  for (int depth = 0; depth < kMaxAncestors; ++depth) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(c.display(), at, &root, &parent, &children, &count) == 0) return 0;
    if (children != nullptr) XFree(children);
    if (parent == c.root()) return at;
    if (parent == 0) return 0;
    at = parent;
  }
  return 0;
}

// Whether the window the root names is there and names itself: the trap keeps the error
// of a dead WM's window quiet, and the reply has brought it, so nothing is waited for.
bool wmRunning(const Connection& c) {
  const Atom check = c.atoms().netSupportingWmCheck;
  auto onRoot = readLongs(c, c.root(), check, XA_WINDOW);
  if (!onRoot || onRoot->empty()) return false;
  const Window wm = (*onRoot)[0];
  ErrorTrap trap(c.display());
  auto onChild = readLongs(c, wm, check, XA_WINDOW);
  return !trap.failed() && onChild && !onChild->empty() && (*onChild)[0] == wm;
}

}  // namespace

WmSupport WmSupport::read(const Connection& c) {
  WmSupport support;
  if (!wmRunning(c)) return support;
  if (auto listed = readLongs(c, c.root(), c.atoms().netSupported, XA_ATOM)) {
    support.supported_ = std::move(*listed);
  }
  return support;
}

bool WmSupport::has(Atom atom) const {
  return std::find(supported_.begin(), supported_.end(), atom) != supported_.end();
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

std::optional<FrameExtents> extentsAround(const Rect& frameOuter, const Rect& client,
                                          Size screen) {
  const long sides[] = {client.left - frameOuter.left, frameOuter.right - client.right,
                        client.top - frameOuter.top, frameOuter.bottom - client.bottom};
  if (std::any_of(std::begin(sides), std::end(sides), [](long v) { return v < 0; })) {
    return std::nullopt;
  }
  const unsigned long values[] = {
      static_cast<unsigned long>(sides[0]), static_cast<unsigned long>(sides[1]),
      static_cast<unsigned long>(sides[2]), static_cast<unsigned long>(sides[3])};
  const auto checked = plausibleFrame(values, screen);
  if (!checked) return std::nullopt;
  return FrameExtents{(*checked)[0], (*checked)[1], (*checked)[2], (*checked)[3]};
}

std::optional<FrameWindow> readFrameWindow(const Connection& c, Window w) {
  Display* d = c.display();
  // The manager may destroy its frame, or another client the window, at any moment.
  ErrorTrap trap(d);
  const Window top = topLevelAncestor(c, w);
  if (top == 0 || top == w) return std::nullopt;
  Window root = 0;
  Window child = 0;
  int fx = 0, fy = 0, cx = 0, cy = 0, unusedX = 0, unusedY = 0;
  unsigned fw = 0, fh = 0, fborder = 0, cw = 0, ch = 0, cborder = 0, depth = 0;
  if (XGetGeometry(d, top, &root, &fx, &fy, &fw, &fh, &fborder, &depth) == 0 ||
      XGetGeometry(d, w, &root, &unusedX, &unusedY, &cw, &ch, &cborder, &depth) == 0 ||
      XTranslateCoordinates(d, w, c.root(), 0, 0, &cx, &cy, &child) == 0 || trap.failed()) {
    return std::nullopt;
  }
  // Sizes beyond any screen's are nobody's frame; the bounds below refuse them, but the
  // sums must not overflow first.
  constexpr unsigned kLargest = 1U << 16;
  if (fw > kLargest || fh > kLargest || fborder > kLargest || cw > kLargest || ch > kLargest) {
    return std::nullopt;
  }
  // The client's own border, if the WM gave it one, is part of the frame: the client's
  // inside is measured.
  const int border = static_cast<int>(fborder);
  const Rect outer = Rect::fromSize(fx, fy, static_cast<int>(fw) + 2 * border,
                                    static_cast<int>(fh) + 2 * border);
  const Rect client = Rect::fromSize(cx, cy, static_cast<int>(cw), static_cast<int>(ch));
  const auto extents = extentsAround(outer, client, screenOf(c));
  if (!extents) return std::nullopt;
  return FrameWindow{top, *extents};
}

void requestFrameExtents(const Connection& c, Window w, const WmSupport& wm) {
  if (!wm.has(c.atoms().netRequestFrameExtents)) return;
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = w;
  request.xclient.message_type = c.atoms().netRequestFrameExtents;
  request.xclient.format = 32;
  XSendEvent(c.display(), c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &request);
}

Size clientSizeFor(Size outer, const FrameExtents& frame) {
  return Size{std::max(outer.width - frame.left - frame.right, 1),
              std::max(outer.height - frame.top - frame.bottom, 1)};
}

PlacementRule fixedOuter(const Rect& outer) {
  return [outer](const FrameExtents& frame) {
    return Placement{Point{outer.left, outer.top},
                     clientSizeFor(Size{outer.width(), outer.height()}, frame)};
  };
}

PlacementRule centredClient(Point centre, Size client, Size screen) {
  return [=](const FrameExtents& frame) {
    const Size outer{client.width + frame.left + frame.right,
                     client.height + frame.top + frame.bottom};
    auto along = [](int middle, int length, int room) {
      return std::clamp(middle - length / 2, 0, std::max(room - length, 0));
    };
    return Placement{Point{along(centre.x, outer.width, screen.width),
                           along(centre.y, outer.height, screen.height)},
                     client};
  };
}

FrameSettler::FrameSettler(PlacementRule rule, bool fixedSize)
    : rule_(std::move(rule)),
      fixedSize_(fixedSize),
      asked_{rule_(FrameExtents{})},
      corner_(asked_.front().corner),
      hinted_(asked_.front()),
      size_(asked_.front().client) {}

void FrameSettler::begin(const Connection& c, Window w) {
  setPlacementHints(c, w, initial().corner, initial().client, fixedSize_);
  hinted_ = initial();
}

bool FrameSettler::asked(Point corner) const {
  return std::any_of(asked_.begin(), asked_.end(),
                     [&](const Placement& p) { return p.corner == corner; });
}

bool FrameSettler::asked(Size client) const {
  return std::any_of(asked_.begin(), asked_.end(),
                     [&](const Placement& p) { return p.client == client; });
}

void FrameSettler::retarget(const Connection& c, Window w, PlacementRule rule) {
  rule_ = std::move(rule);
  done_ = false;
  asked_.assign(1, rule_(applied_.value_or(FrameExtents{})));
  request(c, w, asked_.back());
}

void FrameSettler::extentsChanged(const Connection& c, Window w) {
  if (done_) return;
  const auto now = readFrameExtents(c, w);
  if (!now) return;
  // The manager's own word outranks what its frame window looked like.
  fromProperty_ = true;
  lookDue_.reset();
  frame_ = 0;
  // Enlightenment drops the requests made while it takes the window in, and sets the same
  // extents again once it has: the request is made again then.
  if (now == applied_ && mapped_ && size_ != asked_.back().client) {
    request(c, w, asked_.back());
    return;
  }
  settle(c, w, *now);
}

void FrameSettler::settle(const Connection& c, Window w, const FrameExtents& now) {
  if (now == applied_) return;
  applied_ = now;
  if (asked_.size() == kRememberedPlacements) asked_.erase(asked_.begin() + 1);
  asked_.push_back(rule_(now));
  request(c, w, asked_.back());
}

void FrameSettler::request(const Connection& c, Window w, const Placement& p) {
  // Enlightenment reads any new WM_NORMAL_HINTS as a placement, the corner as the client's:
  // hints that say nothing new are not written again.
  if (p != hinted_) {
    setPlacementHints(c, w, p.corner, p.client, fixedSize_);
    hinted_ = p;
  }
  const bool move = p.corner != corner_;
  corner_ = p.corner;
  Display* d = c.display();
  const auto width = static_cast<unsigned>(p.client.width);
  const auto height = static_cast<unsigned>(p.client.height);
  // Before the map the WM has not taken the window in, and a manager may ignore the
  // message for a window it does not manage.
  if (mapped_ && wm_.has(c.atoms().netMoveresizeWindow)) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = c.atoms().netMoveresizeWindow;
    e.xclient.format = 32;
    e.xclient.data.l[0] = NorthWestGravity | kMoveResizeWidth | kMoveResizeHeight |
                          kFromApplication | (move ? kMoveResizeX | kMoveResizeY : 0);
    e.xclient.data.l[1] = p.corner.x;
    e.xclient.data.l[2] = p.corner.y;
    e.xclient.data.l[3] = p.client.width;
    e.xclient.data.l[4] = p.client.height;
    XSendEvent(d, c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else if (move) {
    XMoveResizeWindow(d, w, p.corner.x, p.corner.y, width, height);
  } else {
    XResizeWindow(d, w, width, height);
  }
}

void FrameSettler::mapped(const Connection& c, Window w) {
  const bool first = !mapped_;
  mapped_ = true;
  if (done_) return;
  // Fluxbox sets the extents of a window it keeps iconic and ignores the client's requests
  // until the window is shown: the latest one is made again then.
  if (applied_ && size_ != asked_.back().client) request(c, w, asked_.back());
  if (fromProperty_ || frame_ != 0) return;
  // A manager that does not even list the property will not set it: its frame, in place
  // by the map (also when it reparents a window it finds mapped), is all there is to go by.
  if (!wm_.has(c.atoms().netFrameExtents)) {
    lookAtFrame(c, w);
  } else if (first) {
    lookDue_ = Clock::now() + kFrameLookDelay;
  }
}

void FrameSettler::lookAtFrame(const Connection& c, Window w) {
  lookDue_.reset();
  if (done_ || fromProperty_ || !reparented_) return;
  const auto frame = readFrameWindow(c, w);
  if (!frame) return;
  if (frame_ != frame->window) {
    // The manager may have destroyed it since: its error is awaited here, as nothing else
    // would take it for its own.
    ErrorTrap trap(c.display());
    XSelectInput(c.display(), frame->window, StructureNotifyMask);
    if (trap.failed()) return;
    frame_ = frame->window;
  }
  settle(c, w, frame->extents);
}

// Read a moment later, not at once: a manager resizes its frame and the client one after
// the other, and a look between the two would take a frame that never was.
void FrameSettler::frameConfigured() {
  if (done_ || fromProperty_ || frame_ == 0 || lookDue_) return;
  lookDue_ = Clock::now() + kFrameSettleDelay;
}

// The user's move or resize, told from our own requests and from the WM taking the window
// in. Only the WM resizes a client, and only when asked to, so a real ConfigureNotify with
// a size never asked for is the user's (or the WM's tiling or maximising). A move leaves
// the client's size alone and shows only in the WM's synthetic ConfigureNotify (ICCCM
// 4.1.5), which gives the client's root position: the frame's corner only together with
// the extents, and nothing before the WM has taken the window in (WM_STATE): until then no
// user can have moved it, and the reports may hold a place inside a frame whose extents
// are not set yet (openbox's first one, enlightenment's).
void FrameSettler::configured(const XConfigureEvent& e) {
  if (done_) return;
  if (e.send_event == False) {
    size_ = Size{e.width, e.height};
    done_ = !asked(size_);
  } else if (applied_ && managed_) {
    done_ = !asked(Point{e.x - applied_->left, e.y - applied_->top});
  }
}

}  // namespace tk::x11
