// What the window manager is, how wide the frame it puts around a client is, and keeping a
// window at its designed place while that frame becomes known.
#pragma once

#include "xlib.h"

#include <chrono>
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

// The frame a reparenting window manager put around w, read from the frame window itself
// (w's ancestor just below the root): its outer rectangle, borders included, around the
// client's. For the managers that set no _NET_FRAME_EXTENTS. nullopt when w is not
// reparented, is gone, or the frame is no frame by the bounds plausibleFrame sets. The
// frame window comes with it, to follow its changes.
struct FrameWindow {
  Window window = 0;
  FrameExtents extents;
};
std::optional<FrameWindow> readFrameWindow(const Connection& c, Window w);

// The extents a frame's outer rectangle gives around a client's (both in root
// coordinates); nullopt unless the client lies inside the frame and the sides are
// plausible for the screen.
std::optional<FrameExtents> extentsAround(const Rect& frameOuter, const Rect& client,
                                          Size screen);

// Keeps a window where its rule puts it while the WM tells the frame it puts around it,
// whenever it does: answering the request before the map, setting the extents after it,
// changing them later, or never; a manager that lists no _NET_FRAME_EXTENTS, or has not
// set them a while after the map, is read from its frame window, and that window is
// followed. Once the window is seen elsewhere than where it was put (the user moved or
// resized it, or the WM placed it by rules of its own, as a tiling WM does), it is left
// alone for good.
//
// A request moves the window only when the frame's corner must change: some managers read
// the corner of any later request as the client's. Once the WM has the window, requests go
// through _NET_MOVERESIZE_WINDOW with NorthWest gravity where the WM lists it, which says
// which fields apply and how the corner is meant.
class FrameSettler {
 public:
  using Clock = std::chrono::steady_clock;

  FrameSettler(PlacementRule rule, bool fixedSize);

  // Where the window starts: the placement for a frame not known yet.
  [[nodiscard]] const Placement& initial() const { return asked_.front(); }
  // Sets the size hints for initial() on the unmapped w; ask for its extents after them.
  void begin(const Connection& c, Window w);
  // What the WM that takes the window in supports: how to ask it, and whether it can be
  // expected to set _NET_FRAME_EXTENTS.
  void managedBy(WmSupport wm) { wm_ = std::move(wm); }
  // The WM or the user decides from now on (a maximised start, say).
  void stop() { done_ = true; }
  // A new rule from now on (filling the screen where the WM maximises nothing); the window
  // is placed by it at once for the frame known so far.
  void retarget(const Connection& c, Window w, PlacementRule rule);
  // On PropertyNotify of _NET_FRAME_EXTENTS.
  void extentsChanged(const Connection& c, Window w);
  // On every ConfigureNotify of the window.
  void configured(const XConfigureEvent& e);
  // On MapNotify.
  void mapped(const Connection& c, Window w);
  // On PropertyNotify of WM_STATE: the WM has taken the window in.
  void managed() { managed_ = true; }
  // On the server's own ReparentNotify: whether the window now has a parent other than
  // the root. Until it has, there is no frame window to read, and no round trip is spent
  // on looking (without a window manager, before every first paint).
  void reparented(bool intoFrame) { reparented_ = intoFrame; }

  // When the frame window is to be looked at, if it is to be.
  [[nodiscard]] std::optional<Clock::time_point> frameLookDue() const { return lookDue_; }
  // Reads the frame from the frame window, unless the property has told it.
  void lookAtFrame(const Connection& c, Window w);
  // The frame window followed, 0 for none; on its ConfigureNotify, frameConfigured, which
  // makes a look due.
  [[nodiscard]] Window frameWindow() const { return frame_; }
  void frameConfigured();
  void frameGone() { frame_ = 0; }

 private:
  void settle(const Connection& c, Window w, const FrameExtents& now);
  void request(const Connection& c, Window w, const Placement& p);
  [[nodiscard]] bool asked(Point corner) const;
  [[nodiscard]] bool asked(Size client) const;

  PlacementRule rule_;
  bool fixedSize_;
  WmSupport wm_;
  std::optional<FrameExtents> applied_;  // the extents of the last request, once known
  bool fromProperty_ = false;            // the WM has set _NET_FRAME_EXTENTS: it alone counts
  std::vector<Placement> asked_;         // every placement requested, oldest first
  Point corner_;                         // the frame's corner last asked for
  Placement hinted_;                     // what WM_NORMAL_HINTS last said
  Size size_;                            // the client's size as last configured
  bool mapped_ = false;                  // the WM has the window
  bool managed_ = false;                 // and has set its WM_STATE
  bool reparented_ = false;              // the window's parent is not the root
  bool done_ = false;
  std::optional<Clock::time_point> lookDue_;
  Window frame_ = 0;
};

}  // namespace tk::x11
