// Hover switching with real pointer input: the walks of every platform, under the window
// managers, and X's own with windows of another client over the client area.
#include <tuple>
#include <utility>

#include "session.h"

namespace e2e {
namespace {

// A walk, and the windows of another client over parts of the client area (client
// coordinates) that it takes place under.
struct Case {
  Walk walk;
  std::vector<xtest::Rect> covers = {};
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.walk.name; }

std::vector<Case> uncovered(const std::vector<Walk>& walks) {
  std::vector<Case> cases;
  for (const Walk& w : walks) cases.push_back({w});
  return cases;
}

// With a button held X sends every move to the window where it was pressed, also while the
// pointer is over a window that covers it; only the left button's capture claims those.
const xtest::Rect kOverBackground{150, 150, 110, 110};
const xtest::Rect kOverDisc{60, 40, 50, 60};  // leaves the pixels shown() reads uncovered

Case covered(const char* name, std::vector<Step> steps, std::vector<xtest::Rect> covers) {
  return {{name, std::move(steps)}, std::move(covers)};
}

std::vector<Case> coveredCases() {
  return {
      covered("RightDragOverACoverLeavesHover",
              {at(83, 67), becomes(Shown::Hover), press(Button::Right), at(200, 200),
               stays(Shown::Hover), release(Button::Right), at(10, 10), becomes(Shown::Normal)},
              {kOverBackground}),
      covered("MiddleDragOverACoverLeavesNormal",
              {at(10, 10), stays(Shown::Normal), press(Button::Middle), at(83, 67),
               stays(Shown::Normal), release(Button::Middle), at(40, 20), becomes(Shown::Hover)},
              {kOverDisc}),
      covered("LeftCaptureHoldsOverACover",
              {at(40, 20), becomes(Shown::Hover), press(Button::Left), at(200, 200),
               stays(Shown::Hover), release(Button::Left), at(10, 10), becomes(Shown::Normal),
               press(Button::Left), at(83, 67), stays(Shown::Normal), release(Button::Left),
               at(40, 20), becomes(Shown::Hover)},
              {kOverBackground, kOverDisc}),
  };
}

unsigned xButton(Button b) {
  switch (b) {
    case Button::Left: return 1;
    case Button::Middle: return 2;
    case Button::Right: return 3;
  }
  return 0;
}

class Hover : public testing::TestWithParam<std::tuple<WmKind, Case>> {};

TEST_P(Hover, FollowsThePointer) {
  const auto& [wm, c] = GetParam();
  Session s(wm);
  const WindowId w = s.start();
  ASSERT_NE(w, 0u);
  const auto g = s.x.geometry(w);
  ASSERT_TRUE(g);
  for (const xtest::Rect& r : c.covers) {
    s.x.openWindow({g->x + r.x, g->y + r.y, r.width, r.height}, xtest::rgb(40, 60, 200), "cover",
                   /*overrideRedirect=*/true);
  }
  const int titleMiddle = static_cast<int>(s.extents(w).top / 2);

  takeWalk(c.walk,
           {.at = [&](int x, int y) { s.x.moveInClient(w, x, y); },
            .outside = [&] { s.x.movePointer(g->x + g->width + 100, g->y + 100); },
            .titleBar = [&] { s.x.moveInClient(w, 100, s.hasFrame() ? -titleMiddle - 1 : -10); },
            .button =
                [&](Button b, bool down) {
                  if (down) {
                    s.x.pressButton(xButton(b));
                  } else {
                    s.x.releaseButton(xButton(b));
                  }
                },
            .shown = [&] { return s.shown(w); }});
  s.shot("end");
}

std::string caseName(const testing::TestParamInfo<std::tuple<WmKind, Case>>& p) {
  return std::string(xtest::wmName(std::get<0>(p.param))) + "_" + std::get<1>(p.param).walk.name;
}

INSTANTIATE_TEST_SUITE_P(
    Walks, Hover,
    testing::Combine(testing::Values(WmKind::NoWm, WmKind::Openbox, WmKind::Icewm),
                     testing::ValuesIn(uncovered(commonWalks()))),
    caseName);

// Under the managers of the common desktops (their start costs more): one walk on and off
// the disc, and one of the capture out of the window and back.
INSTANTIATE_TEST_SUITE_P(
    Desktops, Hover,
    testing::Combine(testing::Values(WmKind::Xfwm4, WmKind::Mutter, WmKind::Kwin,
                                     WmKind::Fluxbox, WmKind::I3),
                     testing::ValuesIn(uncovered(
                         {walkNamed("WhiteCornerThenBackground"),
                          walkNamed("LeftDragFromTheDiscKeepsHoverUntilAMoveAfterRelease")}))),
    caseName);

INSTANTIATE_TEST_SUITE_P(Covered, Hover,
                         testing::Combine(testing::Values(WmKind::NoWm, WmKind::Openbox),
                                          testing::ValuesIn(coveredCases())),
                         caseName);

}  // namespace
}  // namespace e2e
