/*
 * Checks the geometry, hit testing, button state and painting of the window frame the toolkit
 * draws itself, with no compositor running. FrameLayout turns an outer size, a scale and a border
 * flag into rectangles, and the hit tests and painting are then checked against those rectangles.
 * FrameButtons carries state between calls: a press arms a button and the next release consumes
 * it. The painting tests fill each image with a marker colour first, so that an untouched pixel
 * can be told from a painted one.
 */
#include "toolkit/wayland/decoration.h"

#include <gtest/gtest.h>

#include "toolkit/seam/system_colors.h"

namespace {

using tk::Point;
using tk::Rect;
using tk::Size;
using tk::wayland::FrameButtons;
using tk::wayland::FrameLayout;
using tk::wayland::FramePart;

TEST(FrameLayout, TheDesignedOuterSizeHoldsTheClientInsideTheFrame) {
  // The border takes 4 from each side and from the bottom, and the title bar's 24 already includes
  // the top border: 285 - 2 * 4 = 277 and 289 - 24 - 4 = 261.
  const Size client = FrameLayout::clientFor(Size{285, 289}, true);
  EXPECT_EQ(client, (Size{277, 261}));
  EXPECT_EQ(FrameLayout::outerFor(client, true), (Size{285, 289}));
  // Maximised: no border to resize by, the title bar stays.
  EXPECT_EQ(FrameLayout::clientFor(Size{1024, 768}, false), (Size{1024, 744}));

  const FrameLayout at1(Size{285, 289}, 1, true);
  EXPECT_EQ(at1.client(), Rect::fromSize(4, 24, 277, 261));
  const FrameLayout at2(Size{570, 578}, 2, true);
  // Every frame measure doubles with the scale: 570 - 2 * 8 = 554 and 578 - 48 - 8 = 522.
  EXPECT_EQ(at2.client(), Rect::fromSize(8, 48, 554, 522));
  // Each button lies inside the title bar, right to left close, maximise, minimise.
  for (const FrameLayout* l : {&at1, &at2}) {
    const Rect close = l->button(FramePart::Close);
    const Rect max = l->button(FramePart::Maximize);
    const Rect min = l->button(FramePart::Minimize);
    EXPECT_EQ(close.width(), FrameLayout::kButton * l->scale());
    // A rectangle equal to its own intersection with the title bar lies wholly inside it.
    EXPECT_EQ(close.intersected(l->titleBar()), close);
    // Right edges are exclusive, so the strict comparison demands at least one pixel of title bar
    // between neighbouring buttons.
    EXPECT_LT(max.right, close.left);
    EXPECT_LT(min.right, max.left);
  }
}

TEST(FrameLayout, HitTestNamesEveryPartOfTheFrame) {
  struct Case {
    Point p;
    FramePart part;
  };
  const FrameLayout l(Size{285, 289}, 1, true);
  const Rect close = l.button(FramePart::Close);
  // The cases sit on the boundaries. The client spans x 4 to 280 and y 24 to 284, so (280, 284) is
  // its last pixel and (100, 23) the title bar's last row. Corners reach further along an edge
  // than the border is thick: (10, 2) and (2, 10) are both TopLeft, not Top or Left.
  const Case cases[] = {
      {{4, 24}, FramePart::Client},          {{280, 284}, FramePart::Client},
      {{100, 10}, FramePart::Title},         {{100, 23}, FramePart::Title},
      {{close.left, close.top}, FramePart::Close},
      {{close.right - 1, close.bottom - 1}, FramePart::Close},
      {{close.right, close.top}, FramePart::Title},  // the gap right of the close button
      {{l.button(FramePart::Maximize).left + 3, 12}, FramePart::Maximize},
      {{l.button(FramePart::Minimize).left + 3, 12}, FramePart::Minimize},
      {{100, 0}, FramePart::Top},            {{100, 3}, FramePart::Top},
      {{100, 288}, FramePart::Bottom},       {{0, 100}, FramePart::Left},
      {{284, 100}, FramePart::Right},        {{0, 0}, FramePart::TopLeft},
      {{10, 2}, FramePart::TopLeft},         {{2, 10}, FramePart::TopLeft},
      {{284, 0}, FramePart::TopRight},       {{0, 288}, FramePart::BottomLeft},
      {{284, 288}, FramePart::BottomRight},  {{270, 287}, FramePart::BottomRight},
      // Outside the surface (a grab's moves) is nothing of the frame's.
      {{-1, 100}, FramePart::Client},        {{285, 100}, FramePart::Client},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(l.partAt(c.p), c.part) << c.p.x << "," << c.p.y;
  }
  // Maximised, the edges are the title bar's or the client's.
  const FrameLayout max(Size{1024, 768}, 1, false);
  EXPECT_EQ(max.partAt(Point{0, 0}), FramePart::Title);
  EXPECT_EQ(max.partAt(Point{0, 767}), FramePart::Client);
  // A box has its close button only.
  const FrameLayout box(Size{285, 150}, 1, true, true);
  // A button the box lacks has an empty rectangle. Both layouts are 285 wide, so the x taken from
  // the full frame is where Minimize would have been, and a hit there falls through to the title
  // bar.
  EXPECT_TRUE(box.button(FramePart::Minimize).empty());
  EXPECT_EQ(box.partAt(Point{l.button(FramePart::Minimize).left + 3, 12}), FramePart::Title);
}

TEST(FrameButtons, ActOnReleaseOverTheButtonPressed) {
  struct Case {
    FramePart pressed, released, acts;
  };
  // Client doubles as the answer for no action, since it is never a frame button.
  const Case cases[] = {
      {FramePart::Close, FramePart::Close, FramePart::Close},
      {FramePart::Maximize, FramePart::Maximize, FramePart::Maximize},
      {FramePart::Minimize, FramePart::Minimize, FramePart::Minimize},
      {FramePart::Close, FramePart::Title, FramePart::Client},     // slid off: cancelled
      {FramePart::Close, FramePart::Maximize, FramePart::Client},  // onto another button
      {FramePart::Title, FramePart::Close, FramePart::Client},     // a press elsewhere arms none
  };
  for (const Case& c : cases) {
    FrameButtons b;
    EXPECT_EQ(b.press(c.pressed), c.pressed == FramePart::Close ||
                                      c.pressed == FramePart::Maximize ||
                                      c.pressed == FramePart::Minimize);
    EXPECT_EQ(b.release(c.released), c.acts);
    // The first release disarms whatever the outcome, so repeating it over the same button must
    // not act again.
    EXPECT_EQ(b.release(c.released), FramePart::Client) << "a release acts once";
  }
}

TEST(FramePainting, LeavesTheClientAloneAndShowsTheButtons) {
  const FrameLayout l(Size{285, 289}, 1, true);
  const tk::Rgb marker = tk::makeRgb(1, 2, 3);
  tk::PixelImage image{285, 289, std::vector<tk::Rgb>(285 * 289, marker)};
  tk::wayland::paintFrame(image, l, tk::wayland::FrameLook{});
  const Rect c = l.client();
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (c.contains(Point{x, y})) {
        // ASSERT stops at the first wrong pixel; with EXPECT a broken painter could report up to
        // 285 * 289 = 82365 failures.
        ASSERT_EQ(image.at(x, y), marker) << x << "," << y;
      } else {
        // This holds only while the frame itself paints nothing in the marker colour, so a new
        // frame colour must differ from it.
        ASSERT_NE(image.at(x, y), marker) << x << "," << y;
      }
    }
  }
  // The close button's cross: its centre cell is ink, a corner of its face is not.
  const Rect close = l.button(FramePart::Close);
  EXPECT_EQ(image.at(close.left + 8, close.top + 8), tk::systemColorRgb(tk::SystemColor::BtnText));
  // Same row as the centre but 6 pixels to the left, which clears both the button's edge and the
  // cross.
  EXPECT_EQ(image.at(close.left + 2, close.top + 8), tk::systemColorRgb(tk::SystemColor::BtnFace));
}

// A large window's frame is painted a few rows at a time: band by band, at any cut, the
// rows come out as the whole frame's.
TEST(FramePainting, BandsMatchTheWholeFrame) {
  for (int scale : {1, 3}) {
    const FrameLayout l(Size{285 * scale, 289 * scale}, scale, true);
    const Size outer = l.outer();
    const tk::Rgb marker = tk::makeRgb(1, 2, 3);
    const auto blank = [&](int rows) {
      return tk::PixelImage{outer.width, rows,
                            std::vector<tk::Rgb>(static_cast<std::size_t>(outer.width) * rows, marker)};
    };
    tk::PixelImage whole = blank(outer.height);
    const tk::wayland::FrameLook look{false, true, FramePart::Close};
    tk::wayland::paintFrame(whole, l, look);
    // One row, a height that cuts through the frame's parts, and a larger one. None but 1 divides
    // the outer height, so the last band is short: 289 rows in bands of 64 leave 33.
    for (int rows : {1, 7, 64}) {
      for (int top = 0; top < outer.height; top += rows) {
        const int height = std::min(rows, outer.height - top);
        tk::PixelImage band = blank(height);
        // The band's row 0 stands for row top of the frame, so the painter has to shift and clip
        // what it draws.
        tk::wayland::paintFrame(band, top, l, look);
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < outer.width; ++x) {
            // Client pixels are compared too: they keep the marker in both images, so a band that
            // spills into the client fails here.
            ASSERT_EQ(band.at(x, y), whole.at(x, top + y))
                << "scale " << scale << ", bands of " << rows << ", at " << x << "," << top + y;
          }
        }
      }
    }
  }
}

}  // namespace
