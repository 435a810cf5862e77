// Error traps: every error of a span is caught, errors of other requests are not, and the
// server is waited for only when no later reply has already brought the span's errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend_fixture.h"
#include "toolkit/seam/errors.h"
#include "toolkit/x11/properties.h"

namespace x11test {
namespace {

// No client has windows with these ids: every request on them fails with BadWindow.
constexpr Window kNoWindow = 0x1fffff0;
constexpr Window kNoOtherWindow = 0x1fffff1;

std::vector<std::string> strays;
void collectStray(const std::string& text) { strays.push_back(text); }

class X11ErrorTrap : public BackendTest {
 protected:
  void SetUp() override {
    start();
    strays.clear();
    tk::x11::setStrayErrorReport(collectStray);
  }
  Display* display() { return backend().connection().display(); }
  // A request with a reply: once it is back, the server has answered every earlier one.
  void roundTrip() {
    const auto& c = backend().connection();
    (void)tk::x11::readLongs(c, c.root(), c.atoms().netSupported, XA_ATOM);
  }
};

TEST_F(X11ErrorTrap, ALaterReplyBringsTheSpansErrorsAndNothingIsWaitedFor) {
  tk::x11::ErrorTrap trap(display());
  XMapWindow(display(), kNoWindow);
  roundTrip();
  // XSync would be one request more.
  const unsigned long next = NextRequest(display());
  EXPECT_TRUE(trap.failed());
  EXPECT_EQ(NextRequest(display()), next) << "the trap waited for the server";
  EXPECT_NE(trap.errorText().find("X_MapWindow"), std::string::npos) << trap.errorText();
}

TEST_F(X11ErrorTrap, WithNoReplySinceTheSpanTheServerIsWaitedFor) {
  tk::x11::ErrorTrap failing(display());
  XMapWindow(display(), kNoWindow);
  EXPECT_TRUE(failing.failed());

  tk::x11::ErrorTrap clean(display());
  XMapWindow(display(), backend().connection().root());
  EXPECT_FALSE(clean.failed());
  EXPECT_TRUE(strays.empty());
}

TEST_F(X11ErrorTrap, AClosedTrapTakesItsOwnLateErrorsAndNoneOfLaterRequests) {
  tk::x11::ErrorTrap trap(display());
  XMapWindow(display(), kNoWindow);
  trap.close();
  XUnmapWindow(display(), kNoOtherWindow);
  roundTrip();

  EXPECT_TRUE(trap.failed());
  EXPECT_NE(trap.errorText().find("X_MapWindow"), std::string::npos) << trap.errorText();
  ASSERT_EQ(strays.size(), 1U);
  EXPECT_NE(strays[0].find("X_UnmapWindow"), std::string::npos) << strays[0];
}

TEST_F(X11ErrorTrap, TrapsEndInAnyOrder) {
  auto older = std::make_unique<tk::x11::ErrorTrap>(display());
  older->close();
  tk::x11::ErrorTrap newer(display());
  older.reset();  // while the newer one is still collecting
  XMapWindow(display(), kNoWindow);
  EXPECT_TRUE(newer.failed());
  EXPECT_TRUE(strays.empty());
}

TEST_F(X11ErrorTrap, AnErrorOutsideEveryTrapIsReportedAsStray) {
  {
    tk::x11::ErrorTrap ended(display());
    XMapWindow(display(), kNoWindow);
    EXPECT_TRUE(ended.failed());
  }
  XUnmapWindow(display(), kNoOtherWindow);
  roundTrip();
  ASSERT_EQ(strays.size(), 1U);
  EXPECT_NE(strays[0].find("X_UnmapWindow"), std::string::npos) << strays[0];
}

// The application window's errors are looked at with the first window's, and still end
// the start-up; an icon too large for one request is refused by Xlib.
TEST_F(X11ErrorTrap, AnApplicationWindowTheServerRefusedFailsTheStartUp) {
  tk::PixelImage icon;
  icon.width = icon.height = 2100;  // more 32-bit items than the longest request holds
  icon.pixels.assign(static_cast<std::size_t>(icon.width) * icon.height, 0);
  tk::WindowRequest request;
  request.caption = "Form1";
  request.outer = tk::Rect::fromSize(193, 166, 285, 289);
  try {
    backend().createApplicationWindow("hover", &icon);
    backend().createWindow(request);
    ADD_FAILURE() << "the window was created";
  } catch (const tk::EWindowSystemError& e) {
    EXPECT_EQ(e.message().rfind("cannot create the application window: BadLength", 0), 0U)
        << e.message();
  }
  // What the backend asked for since reaches the server with its next look at events.
  tk::Event e;
  while (backend().nextEvent(e, false)) {
  }
  EXPECT_TRUE(observer().clientsNamed("Form1").empty()) << "the window was left behind";
  EXPECT_TRUE(strays.empty()) << strays.front();
}

}  // namespace
}  // namespace x11test
