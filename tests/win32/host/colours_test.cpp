// The form's background is the user's button face, set from outside the program as the
// colour settings set it; the disc and its keyed corners keep their colours.
#include <gtest/gtest.h>

#include "form_test_base.h"

namespace wine {
namespace {

using xtest::rgb;
using xtest::rgbText;

class Colours : public FormTest {
 protected:
  // The session's colour outlives the program: later tests expect the scheme's.
  void TearDown() override { d.probe({"buttonface", "240", "240", "240"}); }

  // Every one of these client points shows `face`, and the disc is still red.
  bool backgroundIs(xtest::Rgb face) {
    struct At {
      int x, y;
    };
    // The keyed white corners, the strips beside the picture, the bare form.
    for (const At& p : {At{32, 16}, At{134, 16}, At{135, 50}, At{83, 120}, At{200, 180}}) {
      if (clientPixel(p.x, p.y) != face) return false;
    }
    return clientPixel(83, 67) == e2e::kRed;
  }
  // Starts the program, waits for the background to be `face`, closes it.
  void expectBackground(xtest::Rgb face, const std::string& shot) {
    ASSERT_TRUE(start()) << "Form1 did not come up";
    EXPECT_TRUE(xtest::pollUntil([&] { return backgroundIs(face); }, 10s, 50ms))
        << "at (200,180): " << rgbText(clientPixel(200, 180)) << ", expected " << rgbText(face)
        << "; disc centre " << rgbText(clientPixel(83, 67));
    d.shot(shot);
    EXPECT_EQ(close(), 0) << "closed, exit code";
  }
};

// wine gives each process the colours as they were when it started, so that a change
// reaches only the programs started after it; that the running program repaints when told
// of a change is the backend's own test under wine.
TEST_F(Colours, TheBackgroundIsTheUsersButtonFace) {
  {
    SCOPED_TRACE("the scheme's button face");
    expectBackground(rgb(240, 240, 240), "scheme-face");
  }
  if (HasFatalFailure()) return;
  ASSERT_EQ(d.probe({"buttonface", "200", "220", "180"}), "buttonface=200,220,180");
  SCOPED_TRACE("the user's button face");
  expectBackground(rgb(200, 220, 180), "user-face");
}

}  // namespace
}  // namespace wine
