// The hover walks of every platform, taken by hover.exe under wine: one program on wine's
// virtual desktop, which fills the kit's Xvfb so that Win32 screen coordinates are the
// screen's pixels. Where the client area lies comes from probe.exe, which asks the system.
//
// Needs HOVER_WIN32_BUILD (the cross build, with app/hover.exe and tests/win32/probe.exe)
// and WINEPREFIX, a prefix set up as the Windows suite's script sets it up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "session.h"
#include "walks.h"
#include "xtest.h"

namespace {

using namespace std::chrono_literals;
using walks::Button;
using walks::Shown;
using walks::Walk;

std::filesystem::path buildDir() {
  const char* dir = std::getenv("HOVER_WIN32_BUILD");
  return dir != nullptr ? dir : "";
}

// What the walks share: the server, the wine desktop on it and the program.
class Wine {
 public:
  Wine() : server_(screen()), x(server_.display()) {}
  ~Wine() {
    program_.reset();
    endServer();
  }

  // Any wineserver of the prefix may hold a desktop on another display, where the
  // program's window would go: end it, and start the program on ours.
  bool start() {
    endServer();
    xtest::ProcessOptions o = options({"wine", (buildDir() / "app" / "hover.exe").string()});
    o.stdoutPath = log_.path() / "hover.out";
    o.stderrPath = log_.path() / "hover.err";
    program_ = std::make_unique<xtest::Process>(o);
    return xtest::pollUntil(
        [&] {
          const auto found = origin();
          if (!found) return false;
          origin_ = *found;
          return x.pixel(origin_.x + 83, origin_.y + 67) == e2e::kRed;
        },
        60s, 200ms);
  }

  // The client area's top-left on the screen, while the window is up.
  std::optional<e2e::Point> origin() {
    const std::string line = probe({"window", "Form1"});
    if (field(line, "found") != "1" || field(line, "visible") != "1") return std::nullopt;
    int ox = 0, oy = 0;
    char comma = 0;
    std::istringstream in(field(line, "origin"));
    if (!(in >> ox >> comma >> oy) || comma != ',') return std::nullopt;
    return e2e::Point{ox, oy};
  }

  [[nodiscard]] e2e::Point at(int cx, int cy) const { return {origin_.x + cx, origin_.y + cy}; }
  Shown shown() {
    const auto p = [&](int cx) { return x.pixel(origin_.x + cx, origin_.y + 67); };
    return e2e::shownBy(p(83 - 40), p(83 - 50));
  }
  bool running() { return program_ && program_->running(); }

 private:
  static xtest::ServerOptions screen() {
    xtest::ServerOptions o;
    o.screen = "1024x768x24";  // the virtual desktop's size in the prefix's registry
    return o;
  }
  [[nodiscard]] xtest::ProcessOptions options(std::vector<std::string> argv) const {
    xtest::ProcessOptions o;
    o.argv = std::move(argv);
    o.setEnv = {{"DISPLAY", server_.display()}, {"WINEDEBUG", "-all"}};
    return o;
  }
  // One line of probe.exe's; its output goes through a file, as wine's helper processes
  // keep a pipe open long after the probe has ended.
  std::string probe(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"wine", (buildDir() / "tests" / "win32" / "probe.exe").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto out = log_.path() / "probe.out";
    xtest::ProcessOptions o = options(argv);
    o.stdoutPath = out;
    xtest::Process p(o);
    if (p.waitExit(20s) != 0) return {};
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return line;
  }
  static std::string field(const std::string& line, const std::string& key) {
    std::istringstream in(line);
    for (std::string word; in >> word;) {
      if (word.rfind(key + "=", 0) == 0) {
        std::string value = word.substr(key.size() + 1);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        return value;
      }
    }
    return {};
  }
  void endServer() {
    xtest::Process kill(options({"wineserver", "-k"}));
    kill.waitExit(20s);
  }

  xtest::XServer server_;
  xtest::TempDir log_;
  std::unique_ptr<xtest::Process> program_;
  e2e::Point origin_;

 public:
  xtest::Connection x;
};

unsigned xButton(Button b) {
  switch (b) {
    case Button::Left: return 1;
    case Button::Middle: return 2;
    case Button::Right: return 3;
  }
  return 0;
}

class Walks : public testing::TestWithParam<Walk> {
 protected:
  static void SetUpTestSuite() {
    if (buildDir().empty() || std::getenv("WINEPREFIX") == nullptr) return;
    wine_ = new Wine();
    started_ = wine_->start();
  }
  static void TearDownTestSuite() {
    delete wine_;
    wine_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(wine_, nullptr) << "HOVER_WIN32_BUILD and WINEPREFIX must name the cross build "
                                 "and its wine prefix";
    ASSERT_TRUE(started_) << "hover.exe did not come up painted under wine";
    ASSERT_TRUE(wine_->running()) << "hover.exe has ended";
    // Every walk starts where the program starts: the normal picture, no button held.
    const auto p = wine_->at(10, 10);
    wine_->x.movePointer(p.x, p.y);
    ASSERT_TRUE(xtest::pollUntil([] { return wine_->shown() == Shown::Normal; }));
  }

  static inline Wine* wine_ = nullptr;
  static inline bool started_ = false;
};

TEST_P(Walks, FollowThePointer) {
  Wine& w = *wine_;
  auto move = [&](e2e::Point p) { w.x.movePointer(p.x, p.y); };
  walks::Walker walker;
  walker.at = [&](int cx, int cy) { move(w.at(cx, cy)); };
  // Over wine's desktop, beside the window: the designed frame ends at x = 477.
  walker.outside = [&] { w.x.movePointer(700, 300); };
  walker.titleBar = [&] { move(w.at(100, -10)); };
  walker.button = [&](Button b, bool down) {
    if (down) {
      w.x.pressButton(xButton(b));
    } else {
      w.x.releaseButton(xButton(b));
    }
  };
  walker.becomes = [&](Shown expected) {
    xtest::pollUntil([&] { return w.shown() == expected; });
    return w.shown();
  };
  walker.stays = [&] {
    std::this_thread::sleep_for(500ms);  // ten ticks
    return w.shown();
  };
  walks::takeWalk(GetParam(), walker);
}

// Another client's window over the client area would be a window of the X server, which
// wine does not know of; the window's size is not changed from outside here.
INSTANTIATE_TEST_SUITE_P(Wine, Walks,
                         testing::ValuesIn(walks::walksFor(/*canCover=*/false,
                                                           /*canResize=*/false)),
                         [](const testing::TestParamInfo<Walk>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
