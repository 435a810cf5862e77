// Scroll bars when sway makes the window smaller than Image1's extent (137 x 121): they
// appear, scroll the picture under the pointer's clicks and drags, and go again.
#include <cstdio>
#include <thread>

#include "wayland_session.h"

namespace wle2e {
namespace {

bool bandDrawn(Session& s, Rect band) {
  const auto shot = s.clientSnapshot();
  for (int y = band.y; y < band.y + band.height; ++y) {
    for (int x = band.x; x < band.x + band.width; ++x) {
      if (shot.at(x, y) != e2e::kFace) return true;
    }
  }
  return false;
}

std::string originText(Session& s) {
  const auto o = e2e::pictureOrigin(s.clientSnapshot());
  if (!o) return "nowhere";
  char text[32];
  std::snprintf(text, sizeof text, "(%d,%d)", o->x, o->y);
  return text;
}

bool originIs(Session& s, Point p) {
  return xtest::pollUntil([&] {
    const auto o = e2e::pictureOrigin(s.clientSnapshot());
    return o && o->x == p.x && o->y == p.y;
  });
}

void drag(Session& s, Point from, Point to) {
  s.moveInClient(from.x, from.y);
  s.sway.pointer().press(wltest::kLeftButton);
  for (int i = 1; i <= 4; ++i) {
    s.moveInClient(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
  }
  s.sway.pointer().release(wltest::kLeftButton);
}

class ScrollBars : public testing::TestWithParam<Frame> {};

TEST_P(ScrollBars, HorizontalBarScrollsThePictureAndGoesWhenTheWindowGrows) {
  Session s({GetParam()});
  ASSERT_TRUE(s.start());
  const Rect full = s.client();
  const int height = full.height;
  ASSERT_FALSE(bandDrawn(s, {0, height - 4, 120, 4}));

  // 120 wide: 17 pixels short of Image1's right edge.
  ASSERT_TRUE(s.resizeClient(120, height)) << "the client is " << s.client();
  EXPECT_TRUE(xtest::pollUntil([&] { return bandDrawn(s, {0, height - 4, 120, 4}); }))
      << "no horizontal scroll bar along the bottom";
  EXPECT_FALSE(bandDrawn(s, {116, 0, 4, e2e::kImageAt.y})) << "a vertical bar where none is needed";
  EXPECT_TRUE(originIs(s, e2e::kImageAt)) << "unscrolled picture at " << originText(s);
  s.shot("bar");

  // A click on the bar's far end (its arrow) scrolls forward, by less than the range.
  s.moveInClient(118, height - 9);
  s.sway.pointer().press(wltest::kLeftButton);
  s.sway.pointer().release(wltest::kLeftButton);
  EXPECT_TRUE(xtest::pollUntil([&] {
    const auto o = e2e::pictureOrigin(s.clientSnapshot());
    return o && o->x < e2e::kImageAt.x;
  })) << "a click on the bar's end left the picture at " << originText(s);

  // The thumb covers most of the bar; dragging its middle to the end scrolls it all.
  drag(s, {60, height - 9}, {119, height - 9});
  const Point scrolled{e2e::kImageAt.x - 17, e2e::kImageAt.y};
  EXPECT_TRUE(originIs(s, scrolled)) << "after the drag the picture is at " << originText(s);
  s.shot("scrolled");

  // Routing follows the scrolled place; the bar itself reports no moves.
  ASSERT_TRUE(s.waitImageAt(scrolled));
  // Inside Image1 only since it scrolled, and below the row whose pixels tell the picture
  // (the cursor is drawn right of and below the pointer).
  s.moveInClient(16, 100);
  EXPECT_TRUE(s.waitShown(Shown::Hover)) << e2e::shownText(s.shown());
  s.moveInClient(60, height - 9);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(e2e::shownText(s.shown()), e2e::shownText(Shown::Hover)) << "over the scroll bar";
  s.moveInClient(60, 150);
  EXPECT_TRUE(s.waitShown(Shown::Normal)) << e2e::shownText(s.shown());

  ASSERT_TRUE(s.resizeClient(full.width, height));
  EXPECT_TRUE(originIs(s, e2e::kImageAt)) << originText(s);
  EXPECT_TRUE(xtest::pollUntil([&] { return !bandDrawn(s, {0, height - 20, full.width, 20}); }))
      << "the scroll bar stayed";
  s.shot("back");
}

INSTANTIATE_TEST_SUITE_P(Sway, ScrollBars, testing::Values(Frame::Sway, Frame::Own),
                         [](const auto& p) { return frameName(p.param); });

}  // namespace
}  // namespace wle2e
