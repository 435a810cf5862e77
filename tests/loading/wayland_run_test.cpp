// A Wayland run maps the Wayland module and libwayland and nothing of X11, also where an X
// server is there too: the choice goes to the compositor that answers.
#include <gtest/gtest.h>

#include "mapped.h"
#include "wltest.h"

namespace loading {
namespace {

TEST(WaylandRun, MapsNothingOfX11WithBothDisplaysThere) {
  xtest::XServer x;
  wltest::Sway sway;
  auto env = sway.clientEnv();
  xtest::Program program(xtest::Program::Options{HOVER_EXE, {}, x.display(), env});
  ASSERT_TRUE(sway.waitView("title=Form1")) << "no Form1 in sway's tree; standard error:\n"
                                            << program.stderrText();

  const auto files = mappedFiles(program.pid());
  EXPECT_TRUE(maps(files, "toolkit-wayland.so") && maps(files, "libwayland-client.so"))
      << listed(files);
  EXPECT_FALSE(maps(files, "toolkit-x11.so") || maps(files, "libX11.so") ||
               maps(files, "libxcb.so"))
      << listed(files);
}

}  // namespace
}  // namespace loading
