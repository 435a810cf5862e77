// The platform's backend on Linux and the other POSIX desktops: Wayland or X11, chosen at
// start. Both are linked into the program.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backend_choice.h"
#include "process_info.h"
#include "toolkit/seam/errors.h"
#include "toolkit/wayland/create.h"
#include "toolkit/x11/create.h"

namespace tk {

namespace {

using posix::BackendKind;

const char* backendName(BackendKind kind) {
  return kind == BackendKind::Wayland ? "Wayland" : "X11";
}

std::unique_ptr<Backend> createBackend(BackendKind kind) {
  return kind == BackendKind::Wayland ? wayland::createBackend() : x11::createBackend();
}

// Whether a compositor could be listening where libwayland connects (the descriptor in
// WAYLAND_SOCKET; WAYLAND_DISPLAY as a path, or as a name in XDG_RUNTIME_DIR, wayland-0
// when unset), told without connecting. Where there is no socket, trying Wayland could
// only fail: every X11 start would print a fall-back line, and with neither display the
// error would be Wayland's rather than X11's "DISPLAY is not set".
bool waylandSocketPresent() {
  const char* socket = std::getenv("WAYLAND_SOCKET");
  if (socket != nullptr && *socket != '\0') return true;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') name = "wayland-0";
  std::string path;
  if (name[0] == '/') {
    path = name;
  } else {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    path = std::string(runtime) + "/" + name;
  }
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

}  // namespace

std::unique_ptr<Backend> createPlatformBackend(const PlatformOptions& options) {
  const char* variable = options.backendVariable;
  const char* forced = variable != nullptr ? std::getenv(variable) : nullptr;
  std::vector<BackendKind> order = posix::backendOrder(variable, forced);
  // A backend that is not the last choice is passed over where it cannot connect; the last
  // is always tried, so that its own error is the one reported.
  if (order.size() > 1 && order.front() == BackendKind::Wayland && !waylandSocketPresent()) {
    order.erase(order.begin());
  }
  // A compositor that is there but fails before any window is made leaves the program to
  // X11, as toolkits do; one line says why the window is not where the desktop expects it.
  const auto fellBack = [](BackendKind, const std::string& why, BackendKind used) {
    std::fprintf(stderr, "%s: %s; using %s instead\n",
                 posix::programName(posix::commandLine()).c_str(), why.c_str(),
                 backendName(used));
  };
  return posix::connectFirst(order, createBackend, fellBack);
}

}  // namespace tk
