// Hover switching with the compositor's pointer: the walks of every platform, under sway's
// frame and the program's (weston, the kit's other compositor, takes no input). The kit
// makes no other client's windows, so the walks under covers are left out.
#include <chrono>
#include <thread>
#include <tuple>

#include "wayland_session.h"

namespace wle2e {
namespace {

using walks::Button;
using walks::Walk;

unsigned linuxButton(Button b) {
  switch (b) {
    case Button::Left: return wltest::kLeftButton;
    case Button::Middle: return wltest::kMiddleButton;
    case Button::Right: return wltest::kRightButton;
  }
  return 0;
}

class Hover : public testing::TestWithParam<std::tuple<Frame, Walk>> {};

TEST_P(Hover, FollowsThePointer) {
  const auto& [frame, walk] = GetParam();
  Session s({frame});
  ASSERT_TRUE(s.start());
  const auto v = s.view();
  ASSERT_TRUE(v);
  const Rect c = s.client();
  // The title bar lies above the client area, in sway's frame or in the program's.
  const int titleMiddle = (c.y - v->outer.y) / 2;
  int scrolledBy = 0;
  auto pictureAt = [&](Point p) {
    return xtest::pollUntil([&] {
      const auto o = e2e::pictureOrigin(s.clientSnapshot());
      return o && o->x == p.x && o->y == p.y;
    }) && s.waitImageAt(p);
  };

  walks::takeWalk(walk,
                  {.at = [&](int x, int y) { s.moveInClient(x - scrolledBy, y); },
                   .outside = [&] { s.moveInClient(v->outer.width + 100, 100); },
                   .titleBar = [&] { s.moveInClient(60, -titleMiddle); },
                   .scrollBar = [&] { s.moveInClient(60, c.height - 9); },
                   .button =
                       [&](Button b, bool down) {
                         if (down) {
                           s.sway.pointer().press(linuxButton(b));
                         } else {
                           s.sway.pointer().release(linuxButton(b));
                         }
                       },
                   // The thumb covers most of the bar; its middle is on it.
                   .scroll =
                       [&](int width, int dx) {
                         if (!s.resizeClient(width, c.height)) return false;
                         s.moveInClient(width / 2, c.height - 9);
                         s.sway.pointer().press(wltest::kLeftButton);
                         for (int i = 1; i <= 4; ++i) {
                           s.moveInClient(width / 2 + (width - width / 2) * i / 4, c.height - 9);
                         }
                         s.sway.pointer().release(wltest::kLeftButton);
                         scrolledBy = dx;
                         return pictureAt({e2e::kImageAt.x - dx, e2e::kImageAt.y});
                       },
                   .unscroll =
                       [&] {
                         scrolledBy = 0;
                         return s.resizeClient(c.width, c.height) && pictureAt(e2e::kImageAt);
                       },
                   .becomes =
                       [&](Shown expected) {
                         s.waitShown(expected);
                         return s.shown();
                       },
                   .stays =
                       [&] {
                         std::this_thread::sleep_for(std::chrono::milliseconds(300));  // six ticks
                         return s.shown();
                       }});
  s.shot("end");
  EXPECT_TRUE(s.program->running()) << s.program->stderrText();
}

INSTANTIATE_TEST_SUITE_P(
    Walks, Hover,
    testing::Combine(testing::Values(Frame::Sway, Frame::Own), testing::ValuesIn(walks::walksFor(/*canCover=*/false, /*canResize=*/true))),
    [](const testing::TestParamInfo<std::tuple<Frame, Walk>>& p) {
      return walks::walkName(frameName(std::get<0>(p.param)), std::get<1>(p.param));
    });

}  // namespace
}  // namespace wle2e
