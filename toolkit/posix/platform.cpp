// The platform's backend on Linux and the other POSIX desktops: Wayland or X11, chosen at
// start. The X11 backend is a module loaded only when it is chosen: a Wayland session
// needs neither Xlib nor the libraries that come with it.
#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "backend_choice.h"
#include "toolkit/errors.h"
#include "toolkit/os.h"
#include "toolkit/wayland/create.h"
#ifdef TK_X11_LINKED_IN
#include "toolkit/x11/create.h"
#endif

namespace tk {

namespace {

#ifdef TK_X11_LINKED_IN
std::unique_ptr<Backend> createX11Backend() { return x11::createBackend(); }
#else

using ModuleEntry = void (*)(std::unique_ptr<Backend>&);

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
ModuleEntry x11Entry() {
  static ModuleEntry entry = nullptr;
  if (entry != nullptr) return entry;
  std::string why;
  for (const std::string& dir : moduleDirs()) {
    const std::string file = dir + "/" + TK_X11_MODULE;
    // Global, so that Xlib and the rest the module brings are where a preloaded library
    // that wraps one of their functions (dlsym RTLD_NEXT) looks for the real one.
    void* module = dlopen(file.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (module == nullptr) {
      if (why.empty()) why = dlerror();
      continue;
    }
    entry = reinterpret_cast<ModuleEntry>(dlsym(module, "tk_x11_create_backend"));
    if (entry != nullptr) return entry;
    why = file + " has no backend in it";
  }
  throw EWindowSystemError("cannot load the X11 backend: " + why);
}

std::unique_ptr<Backend> createX11Backend() {
  std::unique_ptr<Backend> backend;
  x11Entry()(backend);
  return backend;
}
#endif

}  // namespace

std::unique_ptr<Backend> createPlatformBackend(const PlatformOptions& options) {
  const char* variable = options.backendVariable;
  const char* forced = variable != nullptr ? std::getenv(variable) : nullptr;
  return posix::connectFirst(posix::backendOrder(variable, forced), [](posix::BackendKind kind) {
    return kind == posix::BackendKind::Wayland ? wayland::createBackend() : createX11Backend();
  });
}

}  // namespace tk
