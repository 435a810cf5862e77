// Start-up: failures and their exit codes, and scaling to the screen's density.
#include <sys/stat.h>

#include <fstream>

#include "session.h"

namespace e2e {
namespace {

using xtest::rgbText;

enum class Dismiss { ReturnKey, DeleteWindow };

struct RefusedTimerCase {
  WmKind wm;
  Dismiss dismiss;
};

class RefusedTimer : public testing::TestWithParam<RefusedTimerCase> {};

TEST_P(RefusedTimer, ShowsTheStartUpErrorBoxAndExitsWithOne) {
  Session s(GetParam().wm);
  xtest::MapWatch watch(s.server.display());
  // The sanitizers' runtime insists on coming first among preloaded libraries.
  s.launch({}, {{"LD_PRELOAD", FAIL_TIMERFD_LIB}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}});

  const auto box = s.x.findClient("Application Error");
  ASSERT_TRUE(box) << "no \"Application Error\" box; standard error:\n"
                   << s.program->stderrText();
  s.shot("error-box");
  EXPECT_TRUE(s.x.cardinals(*box, "WM_TRANSIENT_FOR").empty()) << "the start-up box has an owner";

  // The box may not have taken the focus the moment it is mapped; keep asking
  // until it goes (a box that never goes fails at the bound).
  std::optional<int> code;
  xtest::pollUntil([&] {
    if (GetParam().dismiss == Dismiss::ReturnKey) {
      s.x.tapKey("Return");
    } else if (s.x.exists(*box)) {
      s.x.sendDeleteWindow(*box);
    }
    code = s.program->waitExit(500ms);
    return code.has_value();
  }, 10s);
  s.x.releaseKey("Return");
  EXPECT_EQ(code, 1) << s.program->stderrText();
  EXPECT_FALSE(watch.everMapped("Form1")) << "the main window was shown";
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, RefusedTimer,
    testing::Values(RefusedTimerCase{WmKind::NoWm, Dismiss::ReturnKey},
                    RefusedTimerCase{WmKind::NoWm, Dismiss::DeleteWindow},
                    RefusedTimerCase{WmKind::Openbox, Dismiss::ReturnKey},
                    RefusedTimerCase{WmKind::Openbox, Dismiss::DeleteWindow}),
    [](const testing::TestParamInfo<RefusedTimerCase>& p) {
      return std::string(xtest::wmName(p.param.wm)) +
             (p.param.dismiss == Dismiss::ReturnKey ? "_Return" : "_WmDeleteWindow");
    });

// A display number nobody serves.
std::string unusedDisplay() {
  for (int n = 4000;; ++n) {
    struct stat st;
    const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (::stat(sock.c_str(), &st) != 0 && ::stat(lock.c_str(), &st) != 0) {
      return std::string(":").append(std::to_string(n));
    }
  }
}

// "hover: Exception EWindowSystemError in module hover at 0000A3C0." (the module is the one
// the error was raised in, the program or a backend's) and the reason on the next line: the
// start-up box's text, as standard error carries it.
bool isStartupReport(const std::string& text) {
  const std::string head = "hover: Exception EWindowSystemError in module ";
  const auto end = text.find('\n');
  if (end == std::string::npos || text.compare(0, head.size(), head) != 0) return false;
  const std::string first = text.substr(head.size(), end - head.size());
  const auto at = first.find(" at ");
  if (at == 0 || at == std::string::npos || first.find(' ') != at) return false;
  const std::string address = first.substr(at + 4);
  const bool hex = address.size() == 9 && address.back() == '.' &&
                   address.find_first_not_of("0123456789ABCDEF") == 8;
  const std::string reason = text.substr(end + 1);
  return hex && reason.size() > 2 && reason.find('\n') == reason.size() - 1 &&
         reason[reason.size() - 2] == '.';
}

// Without a display the box cannot be shown; the same two lines go to standard error, as
// they do beside the box: the error's kind, module and address, and what went wrong.
TEST(NoDisplay, ReportsTheErrorOnStandardErrorAndExitsWithOne) {
  const std::optional<std::string> displays[] = {std::nullopt, unusedDisplay()};
  for (const auto& display : displays) {
    SCOPED_TRACE(display ? std::string("DISPLAY=").append(*display) : "DISPLAY unset");
    xtest::Program p({HOVER_EXE, {}, display, {}});
    EXPECT_EQ(p.waitExit(10s), 1);
    const std::string text = p.stderrText();
    EXPECT_TRUE(isStartupReport(text)) << "standard error:\n" << text;
    if (display) {
      EXPECT_NE(text.find(*display), std::string::npos) << "the display is not named";
    }
  }
}

// At 144 pixels per inch the font becomes 17 pixels high, whose text height
// (Liberation Sans) is 20 rather than 13, so Image1's place scales by 20/13:
// (32,16) -> (49,25). The density may come from the screen or from Xft.dpi.
enum class DensityFrom { Screen, XftResource };

class HighDensity : public testing::TestWithParam<DensityFrom> {};

TEST_P(HighDensity, MovesImage1ByTheMeasuredTextHeight) {
  const bool fromScreen = GetParam() == DensityFrom::Screen;
  Session s(WmKind::NoWm,
            {"1280x1024x24", fromScreen ? std::optional<int>(144) : std::nullopt, {}});
  if (!fromScreen) {
    xtest::TempDir dir;
    const auto file = dir.path() / "resources";
    std::ofstream(file) << "Xft.dpi: 144\n";
    ASSERT_EQ(xtest::runCommand({"xrdb", "-merge", file.string()}, s.server.display()), 0);
  }
  const Point scaled{49, 25};
  const WindowId w = s.start({}, scaled);
  ASSERT_NE(w, 0u);
  s.shot("144dpi");
  const auto origin = pictureOrigin(s.x.clientSnapshot(w));
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->x, scaled.x);
  EXPECT_EQ(origin->y, scaled.y);
  EXPECT_EQ(rgbText(s.x.clientPixel(w, scaled.x + 51, scaled.y + 51)), rgbText(kRed));
  EXPECT_EQ(rgbText(s.x.clientPixel(w, scaled.x, scaled.y)), rgbText(kFace)) << "white corner";
  // The window keeps its pixel size.
  const auto g = s.x.geometry(w);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 285);
  EXPECT_EQ(g->height, 289);
}

INSTANTIATE_TEST_SUITE_P(Dpi, HighDensity,
                         testing::Values(DensityFrom::Screen, DensityFrom::XftResource),
                         [](const testing::TestParamInfo<DensityFrom>& p) {
                           return p.param == DensityFrom::Screen ? "XvfbDpi"
                                                                    : "XftDpiResource";
                         });

}  // namespace
}  // namespace e2e
