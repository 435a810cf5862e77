// The screen's density in pixels per inch: Xft.dpi from the server's resource database when
// it holds a sane one, otherwise the screen's height in pixels and millimetres.
#pragma once

#include "connection.h"

namespace tk::x11 {

// With fresh, the resources are read from the server; without, from the snapshot
// XOpenDisplay took (XResourceManagerString), which saves a round trip right after the
// connection was opened, while it is just as new. Always within kMinDensity..kMaxDensity.
int screenDensity(const Connection& c, bool fresh);

}  // namespace tk::x11
