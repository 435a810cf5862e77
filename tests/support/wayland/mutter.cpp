// mutter nested on Xvfb: the compositor most desktops run, without xdg-decoration.
#include <string>

#include "wltest.h"

namespace wltest {

namespace {

constexpr const char* kSocket = "wltest-mutter";

}  // namespace

Mutter::Mutter() : NestedCompositor("mutter", kSocket) {
  start({"mutter", "--wayland", "--nested", "--no-x11",
         std::string("--wayland-display=") + kSocket},
        {{"MUTTER_DEBUG_DUMMY_MODE_SPECS", "1000x740"}});
}

}  // namespace wltest
