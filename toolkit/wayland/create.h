// The Wayland backend's factory, for the code that chooses a backend at start. Throws
// EWindowSystemError when no compositor answers.
#pragma once

#include <memory>

#include "toolkit/seam/backend.h"

namespace tk::wayland {

std::unique_ptr<Backend> createBackend();

}  // namespace tk::wayland
