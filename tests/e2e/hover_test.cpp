// Hover switching with real pointer input: the walks of every platform under the window
// managers, with windows of another client over the client area where a walk asks for them.
#include <thread>
#include <tuple>

#include "session.h"

namespace e2e {
namespace {

using walks::Button;
using walks::Walk;

unsigned xButton(Button b) {
  switch (b) {
    case Button::Left: return 1;
    case Button::Middle: return 2;
    case Button::Right: return 3;
  }
  return 0;
}

class Hover : public testing::TestWithParam<std::tuple<WmKind, Walk>> {};

TEST_P(Hover, FollowsThePointer) {
  const auto& [wm, walk] = GetParam();
  Session s(wm);
  const WindowId w = s.start();
  ASSERT_NE(w, 0u);
  const auto g = s.x.geometry(w);
  ASSERT_TRUE(g);
  for (const walks::Area& r : walk.covers) {
    s.x.openWindow({g->x + r.x, g->y + r.y, r.width, r.height}, xtest::rgb(40, 60, 200), "cover",
                   /*overrideRedirect=*/true);
  }
  const int titleMiddle = static_cast<int>(s.extents(w).top / 2);
  int scrolledBy = 0;
  auto imageAt = [&] { return Point{kImageAt.x - scrolledBy, kImageAt.y}; };
  auto sized = [&](int width, int height) {
    s.x.resize(w, width, height);
    return xtest::pollUntil([&] {
      const auto now = s.x.geometry(w);
      return now && now->width == width && now->height == height;
    });
  };
  auto pictureAt = [&](Point p) {
    return xtest::pollUntil([&] {
      const auto o = pictureOrigin(s.x.clientSnapshot(w));
      return o && o->x == p.x && o->y == p.y;
    });
  };

  walks::takeWalk(
      walk,
      {.at = [&](int x, int y) { s.x.moveInClient(w, x - scrolledBy, y); },
       .outside = [&] { s.x.movePointer(g->x + g->width + 100, g->y + 100); },
       .titleBar = [&] { s.x.moveInClient(w, 100, s.hasFrame() ? -titleMiddle - 1 : -10); },
       .scrollBar = [&] { s.x.moveInClient(w, 60, g->height - 9); },
       .button =
           [&](Button b, bool down) {
             if (down) {
               s.x.pressButton(xButton(b));
             } else {
               s.x.releaseButton(xButton(b));
             }
           },
       // The thumb covers most of the bar, so its middle is on it whatever the arrows' size.
       .scroll =
           [&](int width, int dx) {
             if (!sized(width, g->height)) return false;
             s.x.moveInClient(w, width / 2, g->height - 9);
             s.x.pressButton(1);
             for (int i = 1; i <= 4; ++i) {
               s.x.moveInClient(w, width / 2 + (width - width / 2) * i / 4, g->height - 9);
             }
             s.x.releaseButton(1);
             scrolledBy = dx;
             return pictureAt(imageAt());
           },
       .unscroll =
           [&] {
             scrolledBy = 0;
             return sized(g->width, g->height) && pictureAt(kImageAt);
           },
       .becomes =
           [&](Shown expected) {
             s.waitShown(w, expected, imageAt());
             return s.shown(w, imageAt());
           },
       .stays =
           [&] {
             std::this_thread::sleep_for(300ms);  // six ticks
             return s.shown(w, imageAt());
           }});
  s.shot("end");
}

std::string caseName(const testing::TestParamInfo<std::tuple<WmKind, Walk>>& p) {
  return walks::walkName(xtest::wmName(std::get<0>(p.param)), std::get<1>(p.param));
}

INSTANTIATE_TEST_SUITE_P(Walks, Hover,
                         testing::Combine(testing::Values(WmKind::NoWm, WmKind::Openbox,
                                                          WmKind::Icewm),
                                          testing::ValuesIn(walks::table())),
                         caseName);

// Under the managers of the common desktops (their start costs more): one walk on and off
// the disc, and one of the capture out of the window and back.
INSTANTIATE_TEST_SUITE_P(
    Desktops, Hover,
    testing::Combine(
        testing::Values(WmKind::Xfwm4, WmKind::Mutter, WmKind::Kwin, WmKind::Fluxbox,
                        WmKind::I3),
        testing::Values(walks::walkNamed("WhiteCornerThenBackground"),
                        walks::walkNamed("LeftDragFromTheDiscKeepsHoverUntilAMoveAfterRelease"))),
    caseName);

}  // namespace
}  // namespace e2e
