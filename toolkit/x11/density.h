// The screen's density in pixels per inch: Xft.dpi from the server's resource database when
// it holds a sane one, otherwise the screen's height in pixels and millimetres.
#pragma once

#include "connection.h"

namespace tk::x11 {

// Read fresh on every call: XResourceManagerString is a snapshot taken at XOpenDisplay, and
// the resources may have changed since. Always within kMinDensity..kMaxDensity.
int screenDensity(const Connection& c);

}  // namespace tk::x11
