// Automatic scroll bars: they appear when the client area is smaller than
// Image1's extent (137 x 121), scroll the picture, and go again.
#include <cstdio>
#include <thread>

#include "session.h"

namespace e2e {
namespace {

using xtest::rgbText;

// Whether any pixel of the band (client coordinates) differs from the background.
bool bandDrawn(Session& s, WindowId w, xtest::Rect band) {
  const auto g = s.x.geometry(w);
  if (!g) return false;
  const auto shot = s.x.snapshot({g->x + band.x, g->y + band.y, band.width, band.height});
  const auto& a = shot.area();
  for (int y = a.y; y < a.y + a.height; ++y) {
    for (int x = a.x; x < a.x + a.width; ++x) {
      if (shot.at(x, y) != kFace) return true;
    }
  }
  return false;
}

std::optional<Point> origin(Session& s, WindowId w) {
  return pictureOrigin(s.x.clientSnapshot(w));
}

bool originIs(Session& s, WindowId w, Point p) {
  return xtest::pollUntil([&] {
    const auto o = origin(s, w);
    return o && o->x == p.x && o->y == p.y;
  });
}

std::string originText(Session& s, WindowId w) {
  const auto o = origin(s, w);
  if (!o) return "nowhere";
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d)", o->x, o->y);
  return text;
}

bool resizedTo(Session& s, WindowId w, int width, int height) {
  s.x.resize(w, width, height);
  return xtest::pollUntil([&] {
    const auto g = s.x.geometry(w);
    return g && g->width == width && g->height == height;
  });
}

// Presses the left button at `from`, drags to `to` in a few moves, releases.
void drag(Session& s, WindowId w, Point from, Point to) {
  s.x.moveInClient(w, from.x, from.y);
  s.x.pressButton(1);
  for (int i = 1; i <= 4; ++i) {
    s.x.moveInClient(w, from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
  }
  s.x.releaseButton(1);
}

class ScrollBars : public testing::TestWithParam<WmKind> {};

TEST_P(ScrollBars, HorizontalBarScrollsThePictureAndGoesWhenTheWindowGrows) {
  Session s(GetParam());
  const WindowId w = s.start();
  ASSERT_NE(w, 0u);
  const auto full = s.x.geometry(w);
  ASSERT_TRUE(full);
  const int height = full->height;
  const xtest::Rect bottom{0, height - 4, 120, 4};
  ASSERT_FALSE(bandDrawn(s, w, bottom));

  // 120 wide: 17 pixels short of Image1's right edge.
  ASSERT_TRUE(resizedTo(s, w, 120, height));
  EXPECT_TRUE(xtest::pollUntil([&] { return bandDrawn(s, w, bottom); }))
      << "no horizontal scroll bar along the bottom";
  EXPECT_FALSE(bandDrawn(s, w, {116, 0, 4, kImageAt.y})) << "a vertical bar where none is needed";
  EXPECT_TRUE(originIs(s, w, kImageAt)) << "unscrolled picture at " << originText(s, w);
  s.shot("bar");

  // A click at the bar's far end (its arrow) scrolls forward, by less than the range.
  s.x.moveInClient(w, 118, height - 9);
  s.x.pressButton(1);
  s.x.releaseButton(1);
  EXPECT_TRUE(xtest::pollUntil([&] {
    const auto o = origin(s, w);
    return o && o->x < kImageAt.x;
  })) << "a click on the bar's end left the picture at " << originText(s, w);
  const auto clicked = origin(s, w);
  ASSERT_TRUE(clicked);
  EXPECT_GE(clicked->x, kImageAt.x - 17);
  EXPECT_EQ(clicked->y, kImageAt.y);

  // The thumb covers most of the bar, so its middle is on the thumb whatever
  // the arrows' size; dragging it to the end scrolls by the whole range.
  drag(s, w, {60, height - 9}, {119, height - 9});
  EXPECT_TRUE(originIs(s, w, {kImageAt.x - 17, kImageAt.y}))
      << "after dragging the thumb to the end, the picture is at " << originText(s, w);
  s.shot("scrolled");

  // Routing follows the scrolled place; the bar itself reports no moves.
  const Point scrolled{kImageAt.x - 17, kImageAt.y};
  s.x.moveInClient(w, 16, 60);  // inside Image1 only since it scrolled
  EXPECT_TRUE(s.waitShown(w, Shown::Hover, scrolled)) << shownText(s.shown(w, scrolled));
  s.x.moveInClient(w, 60, height - 9);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(shownText(s.shown(w, scrolled)), shownText(Shown::Hover)) << "over the scroll bar";
  s.x.moveInClient(w, 60, 150);
  EXPECT_TRUE(s.waitShown(w, Shown::Normal, scrolled)) << shownText(s.shown(w, scrolled));

  // Growing reduces the scroll position: at 130 only 7 pixels are hidden.
  ASSERT_TRUE(resizedTo(s, w, 130, height));
  EXPECT_TRUE(originIs(s, w, {kImageAt.x - 7, kImageAt.y})) << originText(s, w);

  ASSERT_TRUE(resizedTo(s, w, full->width, height));
  EXPECT_TRUE(originIs(s, w, kImageAt)) << originText(s, w);
  EXPECT_TRUE(xtest::pollUntil([&] { return !bandDrawn(s, w, {0, height - 20, full->width, 20}); }))
      << "the scroll bar stayed";
  s.shot("back");
}

TEST_P(ScrollBars, VerticalBarScrollsThePictureAndGoesWhenTheWindowGrows) {
  Session s(GetParam());
  const WindowId w = s.start();
  ASSERT_NE(w, 0u);
  const auto full = s.x.geometry(w);
  ASSERT_TRUE(full);
  const int width = full->width;
  const xtest::Rect right{width - 4, 0, 4, 100};

  // 110 high: 11 pixels short of Image1's bottom edge.
  ASSERT_TRUE(resizedTo(s, w, width, 110));
  EXPECT_TRUE(xtest::pollUntil([&] { return bandDrawn(s, w, right); }))
      << "no vertical scroll bar along the right edge";
  EXPECT_FALSE(bandDrawn(s, w, {0, 106, kImageAt.x, 4})) << "a horizontal bar where none is needed";
  s.shot("bar");

  drag(s, w, {width - 9, 55}, {width - 9, 109});
  EXPECT_TRUE(originIs(s, w, {kImageAt.x, kImageAt.y - 11}))
      << "after dragging the thumb to the end, the picture is at " << originText(s, w);
  s.shot("scrolled");

  ASSERT_TRUE(resizedTo(s, w, width, full->height));
  EXPECT_TRUE(originIs(s, w, kImageAt)) << originText(s, w);
  EXPECT_TRUE(xtest::pollUntil([&] { return !bandDrawn(s, w, {width - 20, 0, 20, full->height}); }))
      << "the scroll bar stayed";
}

INSTANTIATE_TEST_SUITE_P(Wm, ScrollBars, testing::Values(WmKind::NoWm, WmKind::Openbox),
                         wmParamName);

}  // namespace
}  // namespace e2e
