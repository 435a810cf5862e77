// The kit's own conventions, checked against a bare client whose every pixel and event
// is known: where sway puts the window, what grim reads there, at which surface
// coordinates a pointer move arrives, and how each compositor decorates it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "wltest.h"

namespace {

using namespace std::chrono_literals;
using wltest::Sway;
using xtest::Rect;
using xtest::rgb;
using xtest::rgbText;

constexpr xtest::Rgb kGrey = rgb(240, 240, 240);
constexpr xtest::Rgb kRed = rgb(255, 0, 0);

// The probe on a compositor, its standard output kept in a file.
class Probe {
 public:
  Probe(const wltest::Env& env, std::vector<std::string> args = {}) {
    xtest::ProcessOptions o;
    o.argv = {WL_PROBE, "-a", "hover"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.setEnv = env;
    o.stdoutPath = dir_.path() / "out";
    o.stderrPath = dir_.path() / "err";
    process_.emplace(o);
  }
  std::string output() const {
    std::ifstream in(dir_.path() / "out");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool said(const std::string& line) {
    return xtest::pollUntil([&] { return output().find(line + "\n") != std::string::npos; }, 5s);
  }
  xtest::Process& process() { return *process_; }

 private:
  xtest::TempDir dir_;
  std::optional<xtest::Process> process_;
};

// Counts pixels of `shot` by colour: grey, red, other, and the red ones' bounding box.
struct Tally {
  int grey = 0, red = 0, other = 0;
  Rect redBox;
};

Tally tally(const xtest::Snapshot& shot) {
  Tally t;
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
  const auto& a = shot.area();
  for (int y = a.y; y < a.y + a.height; ++y) {
    for (int x = a.x; x < a.x + a.width; ++x) {
      const auto c = shot.at(x, y);
      if (c == kGrey) {
        ++t.grey;
      } else if (c == kRed) {
        ++t.red;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      } else {
        ++t.other;
      }
    }
  }
  if (x1 >= 0) t.redBox = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  return t;
}

TEST(SwayKit, PlacesPaintsAndDrivesTheWindowAndClosesIt) {
  Sway sway;
  Probe probe(sway.clientEnv());
  const auto v = sway.waitView("app_id=hover");
  ASSERT_TRUE(v) << sway.log();
  // Floating at the rule's place; a window that asks for nothing gets no frame.
  EXPECT_EQ(v->content, (Rect{193, 166, 285, 289}));
  EXPECT_EQ(v->outer, v->content);
  EXPECT_EQ(v->border, "csd");
  EXPECT_TRUE(v->floating);

  ASSERT_TRUE(xtest::pollUntil([&] { return tally(sway.grab(v->content)).red > 0; }));
  const auto t = tally(sway.grab(v->content));
  EXPECT_EQ(t.other, 0);
  EXPECT_EQ(t.red, 103 * 103);
  EXPECT_EQ(t.redBox, (Rect{193 + 32, 166 + 16, 103, 103}));

  sway.pointer().moveTo(193 + 50, 166 + 40);
  EXPECT_TRUE(probe.said("enter 50.00 40.00")) << probe.output();
  sway.pointer().moveBy(3, -2);
  EXPECT_TRUE(probe.said("motion 53.00 38.00")) << probe.output();
  sway.pointer().press(wltest::kLeftButton);
  sway.pointer().moveTo(1000, 700);
  sway.pointer().release(wltest::kLeftButton);
  EXPECT_TRUE(probe.said("button 272 1")) << probe.output();
  EXPECT_TRUE(probe.said("motion 807.00 534.00")) << "the implicit grab\n" << probe.output();
  EXPECT_TRUE(probe.said("button 272 0")) << probe.output();
  EXPECT_TRUE(probe.said("leave")) << probe.output();

  ASSERT_TRUE(sway.kill("app_id=hover"));
  EXPECT_EQ(probe.process().waitExit(10s), 0);
}

}  // namespace
