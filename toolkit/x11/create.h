// The X11 backend's factory, for the code that chooses a backend at start. Throws
// EWindowSystemError when there is no display to connect to.
#pragma once

#include <memory>

#include "toolkit/seam/backend.h"

namespace tk::x11 {

std::unique_ptr<Backend> createBackend();

}  // namespace tk::x11
