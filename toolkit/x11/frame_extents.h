// What the window manager is and how wide the frame it puts around a client is.
#pragma once

#include "xlib.h"

#include <chrono>
#include <optional>

#include "connection.h"

namespace tk::x11 {

struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// True when an EWMH window manager is running (its _NET_SUPPORTING_WM_CHECK window exists
// and points to itself, so a stale property of a dead WM does not count) and it lists atom
// in _NET_SUPPORTED.
bool wmSupports(const Connection& c, Atom atom);

// _NET_FRAME_EXTENTS as the window manager last set it; nullopt if it never did, or if the
// values are no frame's (see plausibleFrame).
std::optional<FrameExtents> readFrameExtents(const Connection& c, Window w);

// Asks the WM for the extents of the still unmapped w (_NET_REQUEST_FRAME_EXTENTS) and waits
// up to bound for the answer. Set every hint that shapes the frame first: the answer depends
// on them. Returns zero extents when there is no WM that answers. w must select
// PropertyChangeMask.
FrameExtents requestFrameExtents(const Connection& c, Window w,
                                 std::chrono::milliseconds bound);

}  // namespace tk::x11
