// The platform's backend on Linux and the other POSIX desktops: Wayland or X11, chosen at
// start. Each backend is a module loaded only when it is chosen, so that a run maps the
// libraries of its own window system and nothing of the other's.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backend_choice.h"
#include "process_info.h"
#include "toolkit/seam/errors.h"
#include "toolkit/seam/os.h"
#ifdef TK_BACKENDS_LINKED_IN
#include "toolkit/wayland/create.h"
#include "toolkit/x11/create.h"
#endif

namespace tk {

namespace {

using posix::BackendKind;

const char* moduleName(BackendKind kind) {
  return kind == BackendKind::Wayland ? "Wayland" : "X11";
}

#ifdef TK_BACKENDS_LINKED_IN
std::unique_ptr<Backend> createBackend(BackendKind kind) {
  return kind == BackendKind::Wayland ? wayland::createBackend() : x11::createBackend();
}
#else

using ModuleEntry = void (*)(std::unique_ptr<Backend>&);

struct Module {
  const char* name;  // for the message when it cannot be loaded
  const char* file;
  const char* entry;
};

const Module& moduleOf(BackendKind kind) {
  static const Module wayland{moduleName(BackendKind::Wayland), "toolkit-wayland.so",
                              "tk_wayland_create_backend"};
  static const Module x11{moduleName(BackendKind::X11), "toolkit-x11.so", "tk_x11_create_backend"};
  return kind == BackendKind::Wayland ? wayland : x11;
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The directories the build names, separated by colons; relative ones from the program's own.
std::vector<std::string> moduleDirs() {
  const std::string here = directoryOf(executablePath());
  std::vector<std::string> dirs{here};
  const std::string listed = TK_MODULE_DIRS;
  std::string::size_type start = 0;
  while (start <= listed.size()) {
    auto end = listed.find(':', start);
    if (end == std::string::npos) end = listed.size();
    const std::string dir = listed.substr(start, end - start);
    if (!dir.empty()) dirs.push_back(dir[0] == '/' ? dir : here + "/" + dir);
    start = end + 1;
  }
  return dirs;
}

// Loaded once and kept: the backend's code must outlive every object it made.
ModuleEntry entryOf(const Module& module) {
  std::string why;
  for (const std::string& dir : moduleDirs()) {
    const std::string file = dir + "/" + module.file;
    // Global, so that the window system's libraries the module brings are where a
    // preloaded library that wraps one of their functions (dlsym RTLD_NEXT) looks for the
    // real one.
    void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (handle == nullptr) {
      if (why.empty()) why = dlerror();
      continue;
    }
    if (auto* entry = reinterpret_cast<ModuleEntry>(dlsym(handle, module.entry))) return entry;
    why = file + " has no backend in it";
  }
  throw EWindowSystemError(std::string("cannot load the ") + module.name + " backend: " + why);
}

std::unique_ptr<Backend> createBackend(BackendKind kind) {
  static ModuleEntry entries[2] = {};
  ModuleEntry& entry = entries[kind == BackendKind::Wayland ? 0 : 1];
  if (entry == nullptr) entry = entryOf(moduleOf(kind));
  std::unique_ptr<Backend> backend;
  entry(backend);
  return backend;
}
#endif

// Whether a compositor could be listening where libwayland connects (the descriptor in
// WAYLAND_SOCKET; WAYLAND_DISPLAY as a path, or as a name in XDG_RUNTIME_DIR, wayland-0
// when unset), told without connecting. Where there is no socket, the Wayland backend
// would fail to connect; not trying it keeps its libraries out of an X11 session.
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
                 moduleName(used));
  };
  return posix::connectFirst(order, createBackend, fellBack);
}

}  // namespace tk
