// Hover switching with real pointer input: each case is a walk of the pointer
// (and buttons) with what Image1 must show along the way.
#include <stdexcept>
#include <string_view>
#include <thread>
#include <tuple>

#include "session.h"

namespace e2e {
namespace {

struct Step {
  enum Kind { At, Outside, TitleBar, Press, Release, Becomes, Stays } kind;
  int x = 0, y = 0;
  unsigned button = 0;
  Shown shown = Shown::Normal;
};

// Client coordinates; moves are single jumps, as a fast pointer makes them.
Step at(int x, int y) { return {Step::At, x, y}; }
// Beside the window, on the root.
Step outside() { return {Step::Outside}; }
// Over the title bar (with no window manager: just above the window).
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
  // Windows of another client over parts of the client area (client coordinates).
  std::vector<xtest::Rect> covers = {};
};

const Walk kWalks[] = {
    {"WhiteCornerThenBackground",
     {at(10, 10), stays(Shown::Normal), at(33, 17), becomes(Shown::Hover), at(10, 10),
      becomes(Shown::Normal)}},
    {"StripBesideAndBelowThePictureIsImage1",
     {at(10, 10), at(135, 120), becomes(Shown::Hover), at(137, 121), becomes(Shown::Normal),
      at(136, 60), becomes(Shown::Hover), at(137, 60), becomes(Shown::Normal), at(60, 120),
      becomes(Shown::Hover), at(60, 121), becomes(Shown::Normal)}},
    {"LeftDragFromBackgroundOverTheDiscStaysNormal",
     {at(10, 10), press(1), at(40, 40), at(83, 67), at(100, 80), stays(Shown::Normal),
      release(1), at(101, 81), becomes(Shown::Hover)}},
    {"LeftDragFromTheDiscKeepsHoverUntilAMoveAfterRelease",
     {at(83, 67), becomes(Shown::Hover), press(1), outside(), titleBar(), at(10, 10),
      at(200, 200), stays(Shown::Hover), release(1), at(12, 12), becomes(Shown::Normal)}},
    {"RightButtonCapturesNothing",
     {at(83, 67), becomes(Shown::Hover), press(3), outside(), stays(Shown::Hover), at(10, 10),
      becomes(Shown::Normal), at(83, 67), becomes(Shown::Hover), release(3)}},
    {"LeavingFromTheDiscKeepsHover",
     {at(83, 67), becomes(Shown::Hover), outside(), stays(Shown::Hover), titleBar(),
      stays(Shown::Hover), at(10, 10), becomes(Shown::Normal)}},
};

// With a button held X sends every move to the window where it was pressed, also while the
// pointer is over a window that covers it; only the left button's capture claims those.
const xtest::Rect kOverBackground{150, 150, 110, 110};
const xtest::Rect kOverDisc{60, 40, 50, 60};  // leaves the pixels shown() reads uncovered
const Walk kCoveredWalks[] = {
    {"RightDragOverACoverLeavesHover",
     {at(83, 67), becomes(Shown::Hover), press(3), at(200, 200), stays(Shown::Hover),
      release(3), at(10, 10), becomes(Shown::Normal)},
     {kOverBackground}},
    {"MiddleDragOverACoverLeavesNormal",
     {at(10, 10), stays(Shown::Normal), press(2), at(83, 67), stays(Shown::Normal),
      release(2), at(40, 20), becomes(Shown::Hover)},
     {kOverDisc}},
    {"LeftCaptureHoldsOverACover",
     {at(40, 20), becomes(Shown::Hover), press(1), at(200, 200), stays(Shown::Hover),
      release(1), at(10, 10), becomes(Shown::Normal), press(1), at(83, 67),
      stays(Shown::Normal), release(1), at(40, 20), becomes(Shown::Hover)},
     {kOverBackground, kOverDisc}},
};

class Hover : public testing::TestWithParam<std::tuple<WmKind, Walk>> {};

TEST_P(Hover, FollowsThePointer) {
  const auto& [wm, walk] = GetParam();
  Session s(wm);
  const WindowId w = s.start();
  ASSERT_NE(w, 0u);
  const auto g = s.x.geometry(w);
  ASSERT_TRUE(g);
  for (const xtest::Rect& r : walk.covers) {
    s.x.openWindow({g->x + r.x, g->y + r.y, r.width, r.height}, xtest::rgb(40, 60, 200), "cover",
                   /*overrideRedirect=*/true);
  }
  const long titleMiddle = s.extents(w).top / 2;

  int index = 0;
  for (const Step& step : walk.steps) {
    SCOPED_TRACE("step " + std::to_string(index++));
    switch (step.kind) {
      case Step::At: s.x.moveInClient(w, step.x, step.y); break;
      case Step::Outside: s.x.movePointer(g->x + g->width + 100, g->y + 100); break;
      case Step::TitleBar:
        s.x.moveInClient(w, 100, s.hasFrame() ? static_cast<int>(-titleMiddle - 1) : -10);
        break;
      case Step::Press: s.x.pressButton(step.button); break;
      case Step::Release: s.x.releaseButton(step.button); break;
      case Step::Becomes:
        EXPECT_TRUE(s.waitShown(w, step.shown))
            << "expected the " << shownText(step.shown) << " picture, see "
            << shownText(s.shown(w));
        break;
      case Step::Stays:
        std::this_thread::sleep_for(300ms);  // six ticks
        EXPECT_EQ(shownText(s.shown(w)), shownText(step.shown));
        break;
    }
  }
  s.shot("end");
}

std::string walkName(const testing::TestParamInfo<std::tuple<WmKind, Walk>>& p) {
  return std::string(xtest::wmName(std::get<0>(p.param))) + "_" + std::get<1>(p.param).name;
}

INSTANTIATE_TEST_SUITE_P(
    Walks, Hover,
    testing::Combine(testing::Values(WmKind::NoWm, WmKind::Openbox, WmKind::Icewm),
                     testing::ValuesIn(kWalks)),
    walkName);

// Under the managers of the common desktops (their start costs more): one walk on and off
// the disc, and one of the capture out of the window and back.
const Walk& walkNamed(std::string_view name) {
  for (const Walk& w : kWalks) {
    if (name == w.name) return w;
  }
  throw std::invalid_argument("no walk " + std::string(name));
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, Hover,
    testing::Combine(testing::Values(WmKind::Xfwm4, WmKind::Mutter, WmKind::Kwin,
                                     WmKind::Fluxbox, WmKind::I3),
                     testing::Values(walkNamed("WhiteCornerThenBackground"),
                                     walkNamed("LeftDragFromTheDiscKeepsHoverUntilAMoveAfterRelease"))),
    walkName);

INSTANTIATE_TEST_SUITE_P(Covered, Hover,
                         testing::Combine(testing::Values(WmKind::NoWm, WmKind::Openbox),
                                          testing::ValuesIn(kCoveredWalks)),
                         walkName);

}  // namespace
}  // namespace e2e
