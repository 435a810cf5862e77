// The platform's backend on Linux and the other POSIX desktops: Wayland or X11, chosen at
// start.
#include <cstdlib>

#include "backend_choice.h"
#include "toolkit/wayland/create.h"
#include "toolkit/x11/create.h"

namespace tk {

std::unique_ptr<Backend> createPlatformBackend(const PlatformOptions& options) {
  const char* variable = options.backendVariable;
  const char* forced = variable != nullptr ? std::getenv(variable) : nullptr;
  return posix::connectFirst(posix::backendOrder(variable, forced), [](posix::BackendKind kind) {
    return kind == posix::BackendKind::Wayland ? wayland::createBackend() : x11::createBackend();
  });
}

}  // namespace tk
