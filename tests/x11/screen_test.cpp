// The screen as the backend describes it: connection errors, density, colour depth, fonts.
#include <cstdlib>

#include "backend_fixture.h"
#include "toolkit/seam/errors.h"
#include "toolkit/x11/create.h"

namespace x11test {
namespace {

// Restores DISPLAY whatever a test does to it.
class DisplayVariable {
 public:
  DisplayVariable() {
    if (const char* d = std::getenv("DISPLAY")) saved_ = d;
  }
  ~DisplayVariable() {
    if (saved_) {
      setenv("DISPLAY", saved_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
  DisplayVariable(const DisplayVariable&) = delete;
  DisplayVariable& operator=(const DisplayVariable&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(X11Connect, WithoutADisplayTheErrorSaysWhy) {
  const DisplayVariable keep;
  struct Case {
    const char* display;
    const char* message;
  };
  for (const Case& c : {Case{nullptr, "DISPLAY is not set"},
                        Case{"", "DISPLAY is not set"},
                        Case{":9999", "cannot open display \":9999\""}}) {
    if (c.display != nullptr) {
      setenv("DISPLAY", c.display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    try {
      tk::x11::createBackend();
      ADD_FAILURE() << "connected to " << (c.display ? c.display : "(unset)");
    } catch (const tk::EWindowSystemError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

class X11Screen : public BackendTest {};

TEST_F(X11Screen, DensityComesFromXftDpiElseFromTheScreenSize) {
  start();
  // Plain Xvfb: 1024 pixels over 260 mm.
  EXPECT_EQ(backend().screenDensity(), 100);
  struct Case {
    const char* resources;
    int density;
  };
  for (const Case& c : {Case{"Xft.dpi:\t120\n", 120}, Case{"Xft.dpi: 144.6\n", 145},
                        Case{"Xft.antialias: 1\n", 100}}) {
    // Set after the backend connected: the value is read live, not from Xlib's snapshot.
    ASSERT_EQ(xtest::runCommand({"xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                                 "RESOURCE_MANAGER", c.resources},
                                display()),
              0);
    EXPECT_EQ(backend().screenDensity(), c.density) << c.resources;
  }
}

TEST_F(X11Screen, TrueColourAt24Bits) {
  start();
  EXPECT_EQ(backend().colorResolution(), (tk::ColorResolution{8, 8, 8}));
  EXPECT_EQ(backend().screenSize(), (tk::Size{1280, 1024}));
}

TEST_F(X11Screen, SixteenBitsKeepFiveSixFive) {
  start({.screen = "800x600x16"});
  EXPECT_EQ(backend().colorResolution(), (tk::ColorResolution{5, 6, 5}));
  EXPECT_EQ(backend().screenSize(), (tk::Size{800, 600}));
}

// The layouts were designed around these heights; scaling depends on them.
TEST_F(X11Screen, MsSansSerifStandsInWithLiberationSansMetrics) {
  start();
  struct Case {
    int height;
    int textHeight;
  };
  for (const Case& c : {Case{-11, 13}, Case{-14, 16}, Case{-17, 20}}) {
    EXPECT_EQ(backend().textHeight({"MS Sans Serif", c.height}), c.textHeight) << c.height;
  }
  const tk::drawn::Font& font = backend().fonts().open("MS Sans Serif", 11);
  EXPECT_EQ(font.family(), "Liberation Sans") << font.file();
  // A positive height is the cell height.
  EXPECT_EQ(backend().textHeight({"MS Sans Serif", 16}), 16);
}

}  // namespace
}  // namespace x11test
