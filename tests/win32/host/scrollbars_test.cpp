// The form's automatic scroll bars are the system's: made smaller than Image1, the window
// gets them beside its client area, and their requests and the wheel move Image1 as the
// layer's own bars do elsewhere; the pointer finds the disc where it was scrolled to.
#include <gtest/gtest.h>

#include <sstream>

#include "form_test_base.h"

namespace wine {
namespace {

using xtest::rgb;
using xtest::rgbText;

constexpr xtest::Rgb kOutline = rgb(102, 0, 0);
// The SB_* request codes of WM_VSCROLL.
constexpr const char* kLineDown = "1";
constexpr const char* kBottom = "7";

class ScrollBars : public FormTest {
 protected:
  // "horz" and "vert" as two digits, and the client's size, of the probe's scrollbars line.
  std::string bars() {
    const std::string l = d.probe({"scrollbars", "Form1"});
    barsClient = Desktop::field(l, "client");
    return Desktop::field(l, "horz") + Desktop::field(l, "vert");
  }
  bool waitPixel(int x, int y, xtest::Rgb rgb) {
    if (waitClientPixel(x, y, rgb)) return true;
    ADD_FAILURE() << "client (" << x << "," << y << ") is " << rgbText(clientPixel(x, y))
                  << ", expected " << rgbText(rgb);
    return false;
  }

  std::string barsClient;
};

TEST_F(ScrollBars, TheSystemsBarsAndTheWheelMoveImage1) {
  d.x.movePointer(900, 700);  // off the window: the normal picture throughout
  ASSERT_TRUE(start()) << "Form1 did not come up";
  ASSERT_TRUE(painted()) << "the disc at its place";
  EXPECT_EQ(bars(), "00") << "no bars at the designed size";

  // 100 of Image1's 121 rows: a vertical bar of positions 0..21, the client as wide as
  // before less the bar.
  d.probe({"resize", "Form1", "285", "127"});
  EXPECT_EQ(bars(), "01") << "100 rows high: the system's vertical bar alone";
  int width = 0, height = 0;
  char by = 0;
  std::istringstream(barsClient) >> width >> by >> height;
  EXPECT_LT(width, 277) << "the bar stands beside the client area: " << barsClient;
  EXPECT_EQ(height, 100) << barsClient;

  // The disc's top outline row is at 17, its centre at 67 and its bottom outline at 117.
  d.probe({"scroll", "Form1", "vert", kLineDown});
  EXPECT_TRUE(waitPixel(83, 9, kOutline)) << "a line down moves Image1 up by 8";
  d.probe({"scroll", "Form1", "vert", kBottom});
  EXPECT_TRUE(waitPixel(83, 96, kOutline))
      << "to the end: Image1 up by 21, its bottom row in sight";
  EXPECT_EQ(rgbText(clientPixel(83, 46)), rgbText(e2e::kRed)) << "the disc's centre is there";
  d.shot("scrolled-to-the-end");

  // Row 5 lies above Image1 unscrolled (it starts at 16), and in it scrolled by 21.
  moveInClient(83, 5);
  EXPECT_TRUE(waitPixel(43, 46, rgb(e2e::kHoverReds.at40, 0, 0)))
      << "the pointer finds Image1 where it was scrolled to";
  // One notch of a real wheel: button 4 is up.
  d.x.pressButton(4);
  d.x.releaseButton(4);
  // Above the disc's top outline, the keyed white shows the form again.
  EXPECT_TRUE(waitPixel(83, 16, e2e::kFace))
      << "a notch of the wheel up takes it back to the start";

  d.probe({"resize", "Form1", "285", "289"});
  EXPECT_EQ(bars() + " " + barsClient, "00 277x262") << "at the designed size again, no bars";
  EXPECT_TRUE(waitPixel(83, 67, e2e::kRed)) << "and the disc at its place";
  EXPECT_EQ(close(), 0) << "closed, exit code";
}

}  // namespace
}  // namespace wine
