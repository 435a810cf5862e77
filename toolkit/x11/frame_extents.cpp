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
      size_(asked_.front().client) {}

void FrameSettler::begin(const Connection& c, Window w) {
  setPlacementHints(c, w, initial().corner, initial().client, fixedSize_);
}

bool FrameSettler::asked(Point corner) const {
  return std::any_of(asked_.begin(), asked_.end(),
                     [&](const Placement& p) { return p.corner == corner; });
}

bool FrameSettler::asked(Size client) const {
  return std::any_of(asked_.begin(), asked_.end(),
                     [&](const Placement& p) { return p.client == client; });
}

void FrameSettler::extentsChanged(const Connection& c, Window w) {
  if (done_) return;
  const auto now = readFrameExtents(c, w);
  if (!now || now == applied_) return;
  applied_ = *now;
  if (asked_.size() == kRememberedPlacements) asked_.erase(asked_.begin() + 1);
  asked_.push_back(rule_(*now));
  request(c, w, asked_.back());
}

void FrameSettler::request(const Connection& c, Window w, const Placement& p) {
  setPlacementHints(c, w, p.corner, p.client, fixedSize_);
  XMoveResizeWindow(c.display(), w, p.corner.x, p.corner.y, static_cast<unsigned>(p.client.width),
                    static_cast<unsigned>(p.client.height));
}

// Fluxbox sets the extents of a window it keeps iconic and ignores the client's requests
// until the window is shown: the latest one is made again then.
void FrameSettler::mapped(const Connection& c, Window w) {
  if (!done_ && applied_ && size_ != asked_.back().client) request(c, w, asked_.back());
}

// The user's move or resize, told from our own requests and from the WM taking the window
// in. Only the WM resizes a client, and only when asked to, so a real ConfigureNotify with
// a size never asked for is the user's (or the WM's tiling or maximising). A move leaves
// the client's size alone and shows only in the WM's synthetic ConfigureNotify (ICCCM
// 4.1.5), which gives the client's root position: the frame's corner only together with
// the extents, and nothing before the WM has set them (openbox's first one, sent while it
// frames the window, even holds the position inside the frame).
void FrameSettler::configured(const XConfigureEvent& e) {
  if (done_) return;
  if (e.send_event == False) {
    size_ = Size{e.width, e.height};
    done_ = !asked(size_);
  } else if (applied_) {
    done_ = !asked(Point{e.x - applied_->left, e.y - applied_->top});
  }
}

}  // namespace tk::x11
