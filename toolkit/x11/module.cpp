// The X11 backend as a module of its own, loaded only when the program chooses X11, so that
// a Wayland session never maps Xlib and its libraries. The one entry the loader looks up.
#include "create.h"

extern "C" [[gnu::visibility("default")]] void tk_x11_create_backend(
    std::unique_ptr<tk::Backend>& out) {
  out = tk::x11::createBackend();
}
