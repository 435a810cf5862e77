// Hover switching with the compositor's pointer: the walks of every platform and Wayland's
// own, under sway's frame and the program's.
#include <tuple>

#include "wayland_session.h"

namespace wle2e {
namespace {

using e2e::Button;
using e2e::Walk;

// `enter` carries a position, which counts as a move; the middle button captures as
// little as the right one, whose walk is every platform's.
std::vector<Walk> walks() {
  using namespace e2e;
  std::vector<Walk> all = {
      {"EnterOntoTheDiscCountsAsAMove",
       {outside(), at(83, 67), becomes(Shown::Hover), outside(), at(10, 10),
        becomes(Shown::Normal)}},
      noCapture("MiddleButtonCapturesNothing", Button::Middle),
  };
  all.insert(all.end(), commonWalks().begin(), commonWalks().end());
  return all;
}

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

  e2e::takeWalk(walk,
                {.at = [&](int x, int y) { s.moveInClient(x, y); },
                 .outside = [&] { s.moveInClient(v->outer.width + 100, 100); },
                 .titleBar = [&] { s.moveInClient(60, -titleMiddle); },
                 .button =
                     [&](Button b, bool down) {
                       if (down) {
                         s.sway.pointer().press(linuxButton(b));
                       } else {
                         s.sway.pointer().release(linuxButton(b));
                       }
                     },
                 .shown = [&] { return s.shown(); }});
  s.shot("end");
  EXPECT_TRUE(s.program->running()) << s.program->stderrText();
}

INSTANTIATE_TEST_SUITE_P(
    Walks, Hover,
    testing::Combine(testing::Values(Frame::Sway, Frame::Own), testing::ValuesIn(walks())),
    [](const testing::TestParamInfo<std::tuple<Frame, Walk>>& p) {
      return frameName(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name;
    });

}  // namespace
}  // namespace wle2e
