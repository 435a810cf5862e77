#include "toolkit/wayland/output_scale.h"

#include <gtest/gtest.h>

#include "toolkit/wayland/decoration.h"

namespace {

using tk::wayland::OutputScales;

TEST(OutputScales, AWindowDrawsAtTheDensestOutputItIsOn) {
  OutputScales s;
  EXPECT_EQ(s.scaleFor({}), 1) << "no output at all";
  s.announce(1, 1);
  s.announce(2, 2);
  EXPECT_EQ(s.scaleFor({}), 1) << "a scale counts from its output's done";
  // Output 1 brings the scale already in use, so done reports no change; output 2 raises it from 1
  // to 2.
  EXPECT_FALSE(s.done(1));
  EXPECT_TRUE(s.done(2));
  EXPECT_EQ(s.scaleFor({1}), 1);
  EXPECT_EQ(s.scaleFor({2}), 2);
  EXPECT_EQ(s.scaleFor({1, 2}), 2);
  // On no output yet, or only on outputs not known: the densest of all.
  EXPECT_EQ(s.scaleFor({}), 2);
  EXPECT_EQ(s.scaleFor({7}), 2);
  s.announce(2, 3);
  EXPECT_TRUE(s.done(2));
  EXPECT_FALSE(s.done(2)) << "nothing changed since";
  EXPECT_EQ(s.scaleFor({1, 2}), 3);
  // Output 2 is now unknown, so it is passed over in the list and output 1 alone decides.
  s.remove(2);
  EXPECT_EQ(s.scaleFor({1, 2}), 1);
}

TEST(OutputScales, TheCompositorsScaleIsBoundedBeforeUse) {
  struct Case {
    int announced, used;
  };
  for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{2, 2}, Case{8, 8}, Case{9, 8},
                        Case{1 << 30, 8}}) {
    EXPECT_EQ(tk::wayland::saneScale(c.announced), c.used) << c.announced;
  }
}

TEST(FractionalScale, TheCompositorsPreferredScaleIsBoundedOrRefused) {
  struct Case {
    std::uint32_t announced;
    int used, density;
  };
  // 0 is refused (the surface keeps its scale); below 1 draws at 1, beyond 8 at 8.
  for (const Case& c : {Case{0, 0, 0}, Case{60, 120, 96}, Case{120, 120, 96},
                        Case{150, 150, 120}, Case{180, 180, 144}, Case{210, 210, 168},
                        Case{961, 960, 768}, Case{0xffffffffU, 960, 768}}) {
    EXPECT_EQ(tk::wayland::saneFractionalScale(c.announced), c.used) << c.announced;
    if (c.used > 0) {
      EXPECT_EQ(tk::wayland::densityAt(c.used), c.density) << c.announced;
    }
  }
}

TEST(FractionalScale, BuffersCoverTheExactScaledSizeAndPositionsFloorToTheirPixel) {
  struct Case {
    int scale120;
    tk::Size buffer;
  };
  // The viewport's source is 285 x 289 times the scale exactly: the buffer holds it.
  for (const Case& c : {Case{120, {285, 289}}, Case{150, {357, 362}}, Case{180, {428, 434}},
                        Case{240, {570, 578}}}) {
    EXPECT_EQ(tk::wayland::toBuffer120(tk::Size{285, 289}, c.scale120), c.buffer) << c.scale120;
  }
  EXPECT_EQ(tk::wayland::toLogical120(tk::Size{534, 137}, 180), (tk::Size{356, 92}));
  EXPECT_EQ(tk::wayland::toBuffer120(140.0, 180), 210);
  EXPECT_EQ(tk::wayland::toBuffer120(140.6, 180), 210);
  EXPECT_EQ(tk::wayland::toBuffer120(141.4, 180), 212);
}

// The program's own frame at 1.5 around the designed 285 x 289 window: its parts at 1.5
// times their logical sizes, and the client all that is left of the 428 x 434 buffer.
TEST(FractionalScale, TheOwnFrameIsLaidOutAtTheScale) {
  using tk::wayland::FrameLayout;
  using tk::wayland::FramePart;
  const tk::Size buffer = tk::wayland::toBuffer120(tk::Size{285, 289}, 180);
  const FrameLayout l(buffer, 1, true, false, 180);
  EXPECT_EQ(l.client(), (tk::Rect{6, 36, 422, 428}));
  EXPECT_EQ(l.titleBar(), (tk::Rect{6, 6, 422, 36}));
  const tk::Rect close = l.button(FramePart::Close);
  EXPECT_EQ(close.width(), 26);
  EXPECT_EQ(close.right, 422 - 3);
  EXPECT_EQ(l.partAt({close.left + 1, close.top + 1}), FramePart::Close);
  EXPECT_EQ(l.partAt({5, 200}), FramePart::Left);
  EXPECT_EQ(l.partAt({6, 200}), FramePart::Client);
  // A whole scale gives what the scale alone gives.
  const FrameLayout two(tk::Size{570, 578}, 2, true, false, 240);
  const FrameLayout plain(tk::Size{570, 578}, 2, true);
  EXPECT_EQ(two.client(), plain.client());
  EXPECT_EQ(two.button(FramePart::Minimize), plain.button(FramePart::Minimize));
}

TEST(ScaleArithmetic, SurfacePositionsLandOnTheBufferPixelUnderThem) {
  struct Case {
    double logical;
    int scale, buffer;
  };
  // sway centres floating windows on half pixels: 82.5 is pixel 82 at scale 1, 165 at 2.
  const Case cases[] = {{82.5, 1, 82},  {82.5, 2, 165}, {0.0, 2, 0},     {0.99, 1, 0},
                        {-0.5, 1, -1},  {-0.25, 2, -1}, {199.5, 1, 199}, {1e12, 2, 100000000}};
  // The product is rounded down, not towards zero: -0.25 at scale 2 is -0.5 and gives -1, so a
  // point just outside the surface does not land on pixel 0. Huge values are capped, since 2e12
  // does not fit an int.
  for (const Case& c : cases) {
    EXPECT_EQ(tk::wayland::toBuffer(c.logical, c.scale), c.buffer) << c.logical << "@" << c.scale;
  }
  EXPECT_EQ(tk::wayland::toBuffer(tk::Size{277, 261}, 2), (tk::Size{554, 522}));
  // An odd size rounds up, 523 / 2 = 261.5 to 262, so the logical size still covers the last
  // buffer row.
  EXPECT_EQ(tk::wayland::toLogical(tk::Size{554, 523}, 2), (tk::Size{277, 262}));
  EXPECT_EQ(tk::wayland::kDensityAtScale1 * 2, 192);
}

}  // namespace

namespace {

TEST(OutputScales, TheLargestCurrentModeIsTheScreen) {
  tk::wayland::OutputScales s;
  EXPECT_EQ(s.largestMode(), (tk::Size{}));
  s.announceMode(1, 1024, 768);
  EXPECT_EQ(s.largestMode(), (tk::Size{})) << "a mode counts from its output's done";
  s.done(1);
  s.announceMode(2, 1920, 1080);
  s.announceMode(3, -5, 100000);  // nonsense from the compositor is not a screen
  s.done(2);
  s.done(3);
  EXPECT_EQ(s.largestMode(), (tk::Size{1920, 1080}));
  s.remove(2);
  EXPECT_EQ(s.largestMode(), (tk::Size{1024, 768}));
}

}  // namespace
