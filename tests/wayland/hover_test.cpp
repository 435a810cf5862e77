// Hover switching with the compositor's pointer: each case is a walk of the pointer (and
// buttons) with what Image1 must show along the way, under sway's frame and the program's.
#include <thread>
#include <tuple>

#include "wayland_session.h"

namespace wle2e {
namespace {

struct Step {
  enum Kind { At, Outside, TitleBar, Press, Release, Becomes, Stays } kind;
  int x = 0, y = 0;
  unsigned button = 0;
  Shown shown = Shown::Normal;
};

// Client coordinates; moves are single jumps, as a fast pointer makes them.
Step at(int x, int y) { return {Step::At, x, y}; }
// Beside the window, over no window at all.
Step outside() { return {Step::Outside}; }
// Over the title bar, sway's or the program's own.
Step titleBar() { return {Step::TitleBar}; }
Step press(unsigned b) { return {Step::Press, 0, 0, b}; }
Step release(unsigned b) { return {Step::Release, 0, 0, b}; }
// The picture switches within a generous bound...
Step becomes(Shown s) { return {Step::Becomes, 0, 0, 0, s}; }
// ...or is still the same after several ticks.
Step stays(Shown s) { return {Step::Stays, 0, 0, 0, s}; }

struct Walk {
  const char* name;
  std::vector<Step> steps;
};
void PrintTo(const Walk& w, std::ostream* os) { *os << w.name; }

constexpr unsigned kLeft = wltest::kLeftButton;

// A button other than the left one captures nothing: with it held, moves off the client
// area (which the compositor's implicit grab still delivers) are not reported, and moves
// over it are.
Walk noCapture(const char* name, unsigned button) {
  return {name,
          {at(83, 67), becomes(Shown::Hover), press(button), outside(), stays(Shown::Hover),
           titleBar(), stays(Shown::Hover), at(10, 10), becomes(Shown::Normal), at(83, 67),
           becomes(Shown::Hover), release(button)}};
}

const Walk kWalks[] = {
    {"EnterOntoTheDiscCountsAsAMove",
     {outside(), at(83, 67), becomes(Shown::Hover), outside(), at(10, 10),
      becomes(Shown::Normal)}},
    {"WhiteCornerThenBackground",
     {at(10, 10), stays(Shown::Normal), at(33, 17), becomes(Shown::Hover), at(10, 10),
      becomes(Shown::Normal)}},
    {"StripBesideAndBelowThePictureIsImage1",
     {at(10, 10), at(135, 120), becomes(Shown::Hover), at(137, 121), becomes(Shown::Normal),
      at(136, 60), becomes(Shown::Hover), at(137, 60), becomes(Shown::Normal), at(60, 120),
      becomes(Shown::Hover), at(60, 121), becomes(Shown::Normal)}},
    {"LeftDragFromBackgroundOverTheDiscStaysNormal",
     {at(10, 10), press(kLeft), at(40, 40), at(83, 67), at(100, 80), stays(Shown::Normal),
      release(kLeft), at(101, 81), becomes(Shown::Hover)}},
    {"LeftDragFromTheDiscKeepsHoverUntilAMoveAfterRelease",
     {at(83, 67), becomes(Shown::Hover), press(kLeft), outside(), titleBar(), at(10, 10),
      at(200, 200), stays(Shown::Hover), release(kLeft), at(12, 12), becomes(Shown::Normal)}},
    noCapture("RightButtonCapturesNothing", wltest::kRightButton),
    noCapture("MiddleButtonCapturesNothing", wltest::kMiddleButton),
    {"LeavingFromTheDiscKeepsHover",
     {at(83, 67), becomes(Shown::Hover), outside(), stays(Shown::Hover), titleBar(),
      stays(Shown::Hover), at(10, 10), becomes(Shown::Normal)}},
};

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

  int index = 0;
  for (const Step& step : walk.steps) {
    SCOPED_TRACE("step " + std::to_string(index++));
    switch (step.kind) {
      case Step::At: s.moveInClient(step.x, step.y); break;
      case Step::Outside: s.moveInClient(v->outer.width + 100, 100); break;
      case Step::TitleBar: s.moveInClient(60, -titleMiddle); break;
      case Step::Press: s.sway.pointer().press(step.button); break;
      case Step::Release: s.sway.pointer().release(step.button); break;
      case Step::Becomes:
        EXPECT_TRUE(s.waitShown(step.shown))
            << "expected the " << e2e::shownText(step.shown) << " picture, see "
            << e2e::shownText(s.shown());
        break;
      case Step::Stays:
        std::this_thread::sleep_for(300ms);  // six ticks
        EXPECT_EQ(e2e::shownText(s.shown()), e2e::shownText(step.shown));
        break;
    }
  }
  s.shot("end");
  EXPECT_TRUE(s.program->running()) << s.program->stderrText();
}

INSTANTIATE_TEST_SUITE_P(
    Walks, Hover, testing::Combine(testing::Values(Frame::Sway, Frame::Own), testing::ValuesIn(kWalks)),
    [](const testing::TestParamInfo<std::tuple<Frame, Walk>>& p) {
      return frameName(std::get<0>(p.param)) + "_" + std::get<1>(p.param).name;
    });

}  // namespace
}  // namespace wle2e
