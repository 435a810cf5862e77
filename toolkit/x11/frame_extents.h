// What the window manager is, how wide the frame it puts around a client is, and keeping a
// window at its designed place while that frame becomes known.
#pragma once

#include "xlib.h"

#include <functional>
#include <optional>
#include <vector>

#include "connection.h"
#include "toolkit/seam/geometry.h"

namespace tk::x11 {

struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// What the window manager says it supports, as the root told it when read: nothing unless
// an EWMH window manager is running (its _NET_SUPPORTING_WM_CHECK window exists and points
// to itself, so a stale property of a dead WM does not count), else its _NET_SUPPORTED.
// Reading costs one round trip with no WM and three with one.
class WmSupport {
 public:
  static WmSupport read(const Connection& c);
  [[nodiscard]] bool has(Atom atom) const;

 private:
  std::vector<unsigned long> supported_;
};

// _NET_FRAME_EXTENTS as the window manager last set it; nullopt if it never did, or if the
// values are no frame's (see plausibleFrame).
std::optional<FrameExtents> readFrameExtents(const Connection& c, Window w);

// Asks the WM for the extents of the still unmapped w (_NET_REQUEST_FRAME_EXTENTS) when it
// lists the request; the answer, if one comes, is a PropertyNotify. Never waits: some WMs
// list the request and never answer it. Set every hint that shapes the frame first.
void requestFrameExtents(const Connection& c, Window w, const WmSupport& wm);

// The client size that gives outer (never below 1 x 1) inside the given frame.
Size clientSizeFor(Size outer, const FrameExtents& frame);

// Where a top-level window goes for a given frame: the frame's top-left corner (the client's
// position with NorthWest gravity, ICCCM 4.1.2.3) and the client's size.
struct Placement {
  Point corner;
  Size client;
  friend bool operator==(const Placement&, const Placement&) = default;
};
using PlacementRule = std::function<Placement(const FrameExtents&)>;

// A window whose outer rectangle is designed: the client gets what the frame leaves.
PlacementRule fixedOuter(const Rect& outer);
// A box of a fixed client size whose frame is centred on a point and kept on the screen.
PlacementRule centredClient(Point centre, Size client, Size screen);

// Keeps a window where its rule puts it while the WM tells the frame it puts around it, whenever it
// does: answering the request before the map, setting the extents after it, changing them
// later, or never. Once the window is seen elsewhere than where it was put (the user moved
// or resized it, or the WM placed it by rules of its own, as a tiling WM does), it is left
// alone for good.
class FrameSettler {
 public:
  FrameSettler(PlacementRule rule, bool fixedSize);

  // Where the window starts: the placement for a frame not known yet.
  [[nodiscard]] const Placement& initial() const { return asked_.front(); }
  // Sets the size hints for initial() on the unmapped w; ask for its extents after them.
  void begin(const Connection& c, Window w);
  // The WM or the user decides from now on (a maximised start, say).
  void stop() { done_ = true; }
  // On PropertyNotify of _NET_FRAME_EXTENTS.
  void extentsChanged(const Connection& c, Window w);
  // On every ConfigureNotify of the window.
  void configured(const XConfigureEvent& e);
  // On MapNotify.
  void mapped(const Connection& c, Window w);

 private:
  void request(const Connection& c, Window w, const Placement& p);
  [[nodiscard]] bool asked(Point corner) const;
  [[nodiscard]] bool asked(Size client) const;

  PlacementRule rule_;
  bool fixedSize_;
  std::optional<FrameExtents> applied_;  // the extents of the last request, once known
  std::vector<Placement> asked_;         // every placement requested, oldest first
  Size size_;                            // the client's size as last configured
  bool done_ = false;
};

}  // namespace tk::x11
