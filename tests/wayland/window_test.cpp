// The window as sway shows it, with sway's frame and with the program's own: names,
// place and size, the first paint, closing.
#include <algorithm>

#include "wayland_session.h"

namespace wle2e {
namespace {

using xtest::rgb;
using xtest::rgbText;

// The parameter says who draws the frame, so each test of this suite runs once with sway's frame
// and once with the program's own.
class Window : public testing::TestWithParam<Frame> {};

TEST_P(Window, OpensWithItsNamesAndSizeAndPaintsExactlyAtOnce) {
  // Only the frame is set; the session stays floating and at scale 1, which the fixed positions
  // below rely on.
  Session s({GetParam()});
  ASSERT_TRUE(s.start());
  s.shot("first-paint");
  const auto v = s.view();
  ASSERT_TRUE(v);
  EXPECT_EQ(v->appId, "hover") << "the desktop entry's name, where compositors find the icon";
  EXPECT_EQ(v->pid, s.program->pid());
  EXPECT_EQ(v->outer.x, 193);
  EXPECT_EQ(v->outer.y, 166);
  if (GetParam() == Frame::Sway) {
    EXPECT_EQ(v->border, "normal");
    // The client starts 2 pixels right of the outer edge at 193, past sway's border. Its y is
    // taken from the same view, so this line checks only x and the size.
    EXPECT_EQ(s.client(), (Rect{195, v->content.y, kDesignedWidth, kDesignedHeight}))
        << "with sway's frame the client keeps the designed size";
  } else {
    EXPECT_EQ(v->border, "csd");
    // Here sway's content rectangle includes the frame the program draws, so it starts at the
    // outer corner; s.client() would be smaller by that frame.
    EXPECT_EQ(v->content, (Rect{193, 166, kDesignedWidth, kDesignedHeight}))
        << "with its own frame the outer size is the designed one";
  }

  // One snapshot serves the probes and the full check, so all of them judge the same frame.
  const auto client = s.clientSnapshot();
  auto at = [&](int x, int y) { return client.at(x, y); };
  struct Probe {
    const char* what;
    int x, y;
    Rgb expected;
  };
  // The picture covers columns 32 to 134 and rows 16 to 118, which puts its centre at 32 + 51 = 83
  // and 16 + 51 = 67. Column 135 and row 120 are just past it.
  const Probe probes[] = {
      {"disc centre", 83, 67, e2e::kRed},
      {"outline, left end of the centre row", 33, 67, rgb(102, 0, 0)},
      {"outline, right end of the centre row", 133, 67, rgb(102, 0, 0)},
      {"outline, top of the centre column", 83, 17, rgb(102, 0, 0)},
      {"40 px left of the centre", 43, 67, rgb(177, 0, 0)},
      {"white top-left corner", 32, 16, e2e::kFace},
      {"white top-right corner", 32 + 102, 16, e2e::kFace},
      {"white bottom-left corner (the key pixel)", 32, 16 + 102, e2e::kFace},
      {"2-pixel strip right of the picture", 135, 50, e2e::kFace},
      {"2-pixel strip below the picture", 83, 120, e2e::kFace},
      {"where hidden Image2 lies", 200, 60, e2e::kFace},
      {"bottom-right corner", client.area().width - 1, client.area().height - 1, e2e::kFace},
  };
  for (const auto& p : probes) {
    EXPECT_EQ(rgbText(at(p.x, p.y)), rgbText(p.expected))
        << p.what << " at client (" << p.x << "," << p.y << ")";
  }
  // The probes name what is wrong at a few places; this goes over every pixel of the client.
  expectOnlyDiscOverFace(client, e2e::kImageAt);
}

TEST_P(Window, ClosingThroughTheCompositorExitsWithZero) {
  Session s({GetParam()});
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.sway.kill("title=Form1"));
  // Waiting for the exit comes first, as the window could still be in sway's tree while the
  // program shuts down.
  EXPECT_EQ(s.program->waitExit(10s), 0) << s.program->stderrText();
  EXPECT_TRUE(s.sway.views("app_id=hover").empty());
}

INSTANTIATE_TEST_SUITE_P(Sway, Window, testing::Values(Frame::Sway, Frame::Own),
                         [](const auto& p) { return frameName(p.param); });

// The compositor gone: one line on standard error and exit code 1, as for a lost X server.
TEST(LostCompositor, EndsTheProgramWithOneLineAndExitCodeOne) {
  Session s;
  ASSERT_TRUE(s.start());
  s.sway.crash();
  EXPECT_EQ(s.program->waitExit(10s), 1);
  const std::string err = s.program->stderrText();
  // Counting line ends also requires the message to finish with one.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(err.rfind("hover: ", 0), 0u) << err;
}

}  // namespace
}  // namespace wle2e
