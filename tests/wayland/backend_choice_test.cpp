// With both an X server and a compositor there, the choice goes to the compositor: the
// window is sway's, and nothing comes up on the X server.
#include <gtest/gtest.h>

#include "wltest.h"

namespace wle2e {
namespace {

TEST(WaylandRun, ChoosesWaylandWithBothDisplaysThere) {
  xtest::XServer x;
  wltest::Sway sway;
  auto env = sway.clientEnv();
  xtest::Program program(xtest::Program::Options{HOVER_EXE, {}, x.display(), env});
  ASSERT_TRUE(sway.waitView("title=Form1")) << "no Form1 in sway's tree; standard error:\n"
                                            << program.stderrText();

  // The one Form1 is made by now, so there is nothing to wait for.
  EXPECT_TRUE(xtest::Connection(x.display()).clientsNamed("Form1").empty()) << "Form1 came up on the X server too";
}

}  // namespace
}  // namespace wle2e
