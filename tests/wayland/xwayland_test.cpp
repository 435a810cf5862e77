// The program's X11 backend under a Wayland compositor, through sway's X server: it draws
// correctly at whatever size sway gives it, hovers, captures and closes with 0.
#include <thread>

#include "wayland_session.h"

namespace wle2e {
namespace {

class Xwayland : public testing::TestWithParam<bool> {};

TEST_P(Xwayland, DrawsAtTheGivenSizeHoversCapturesAndClosesWithZero) {
  if (!wltest::xwaylandNamespacesPermitted()) {
    GTEST_SKIP() << "this system makes no private mount and network namespaces for sway's X server";
  }
  const bool floating = GetParam();
  Session s({.floating = floating, .x11 = true});
  ASSERT_TRUE(s.start()) << s.sway.log();
  s.shot("first-paint");
  const auto v = s.view();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->pid, s.program->pid());
  EXPECT_EQ(v->floating, floating);
  const Rect c = s.client();
  if (floating) {
    // sway places the frame by its rule; the program keeps its client size, as under any
    // manager that tells it no frame extents.
    EXPECT_EQ(v->outer.x, 193);
    EXPECT_EQ(v->outer.y, 166);
    EXPECT_EQ(c.width, kDesignedWidth);
    EXPECT_EQ(c.height, kDesignedHeight);
  } else {
    // The tile: the whole output less sway's frame.
    EXPECT_GT(c.width, 1000);
    EXPECT_GT(c.height, 700);
  }
  expectOnlyDiscOverFace(s.clientSnapshot(), e2e::kImageAt);

  s.moveInClient(83, 67);
  EXPECT_TRUE(s.waitShown(Shown::Hover)) << e2e::shownText(s.shown());
  s.moveInClient(10, 10);
  EXPECT_TRUE(s.waitShown(Shown::Normal)) << e2e::shownText(s.shown());

  // Captured by the left button from the disc: out of the client area (beside the window,
  // or onto sway's title bar when tiled) and over the background it stays lit.
  s.moveInClient(83, 67);
  EXPECT_TRUE(s.waitShown(Shown::Hover));
  s.sway.pointer().press(wltest::kLeftButton);
  if (floating) s.moveInClient(c.width + 100, 100);
  else s.moveInClient(300, -(c.y - v->outer.y) / 2);
  s.moveInClient(10, 10);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(e2e::shownText(s.shown()), e2e::shownText(Shown::Hover)) << "while captured";
  s.sway.pointer().release(wltest::kLeftButton);
  s.moveInClient(12, 12);
  EXPECT_TRUE(s.waitShown(Shown::Normal)) << "after the release";
  s.shot("end");

  // sway's X window manager has no close request that wmctrl could send; its own kill
  // sends WM_DELETE_WINDOW.
  ASSERT_TRUE(s.sway.kill("pid=" + std::to_string(s.program->pid())));
  EXPECT_EQ(s.program->waitExit(10s), 0) << s.program->stderrText();
  EXPECT_TRUE(s.sway.running()) << "sway went down with the X client:\n" << s.sway.log();
}

INSTANTIATE_TEST_SUITE_P(Sway, Xwayland, testing::Bool(),
                         [](const auto& p) { return p.param ? "Floating" : "Tiled"; });

}  // namespace
}  // namespace wle2e
