// The kit's own conventions, checked against a bare client whose every pixel and event
// is known: where sway puts the window, what grim reads there, at which surface
// coordinates a pointer move arrives, and how each compositor decorates it.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
  std::string output() const { return read("out"); }
  std::string errors() const { return read("err"); }
  bool said(const std::string& line) {
    return xtest::pollUntil([&] { return output().find(line + "\n") != std::string::npos; }, 5s);
  }
  xtest::Process& process() { return *process_; }

 private:
  std::string read(const char* name) const {
    std::ifstream in(dir_.path() / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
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

// The probe's window once sway's tree reports `border` for it. The tree lists a new window
// with its place and size before sway has applied them, and its border as applied so far:
// "none" (width 0) until then, a few milliseconds after the window shows in the tree.
std::optional<wltest::View> waitBorder(Sway& sway, const std::string& border) {
  std::optional<wltest::View> v;
  const bool settled = xtest::pollUntil([&] {
    v = sway.view("app_id=hover");
    return v && v->border == border;
  });
  EXPECT_TRUE(settled) << "the border is " << (v ? v->border : "gone") << ", not " << border;
  return v;
}

TEST(SwayKit, PlacesPaintsAndDrivesTheWindowAndClosesIt) {
  Sway sway;
  Probe probe(sway.clientEnv());
  ASSERT_TRUE(sway.waitView("app_id=hover")) << sway.log();
  // Floating at the rule's place; a window that asks for nothing gets no frame.
  const auto v = waitBorder(sway, "csd");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->content, (Rect{193, 166, 285, 289}));
  EXPECT_EQ(v->outer, v->content);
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

  // The new window has the keyboard's focus.
  sway.keyboard().tap(wltest::kKeyReturn);
  EXPECT_TRUE(probe.said("key 28 1")) << probe.output();
  EXPECT_TRUE(probe.said("key 28 0")) << probe.output();

  ASSERT_TRUE(sway.kill("app_id=hover"));
  EXPECT_EQ(probe.process().waitExit(10s), 0) << probe.errors();
}

struct DecorationCase {
  const char* name;
  bool serverRule;        // sway's rules: its own title bar, or "border csd"
  const char* request;    // what the probe asks for
  const char* answer;     // what sway tells it
  const char* border;
  bool frame;             // sway draws a frame around the content
};

class SwayDecorations : public testing::TestWithParam<DecorationCase> {};

TEST_P(SwayDecorations, FollowTheRuleAndTheRequest) {
  const auto& c = GetParam();
  wltest::SwayOptions o;
  o.serverDecorations = c.serverRule;
  Sway sway(o);
  Probe probe(sway.clientEnv(), {"-d", c.request});
  ASSERT_TRUE(sway.waitView("app_id=hover")) << sway.log();
  EXPECT_TRUE(probe.said(std::string("decoration ") + c.answer)) << probe.output();
  // The frame follows once the window has answered the mode with a commit.
  const auto v = waitBorder(sway, c.border);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->outer.x, 193);
  EXPECT_EQ(v->outer.y, 166);
  EXPECT_EQ(v->content.width, 285);
  EXPECT_EQ(v->content.height, 289);
  // sway's frame: its border on the sides and below, its title bar (whose height
  // follows sway's font) above.
  const int border = c.frame ? 2 : 0;
  EXPECT_EQ(v->content.x - v->outer.x, border);
  EXPECT_EQ(v->outer.x + v->outer.width - (v->content.x + v->content.width), border);
  EXPECT_EQ(v->outer.y + v->outer.height - (v->content.y + v->content.height), border);
  if (c.frame) {
    EXPECT_GT(v->content.y - v->outer.y, 2 + 10) << "no title bar";
  } else {
    EXPECT_EQ(v->content, v->outer);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SwayDecorations,
    testing::Values(
        DecorationCase{"ServerAsked", true, "server", "server", "normal", true},
        DecorationCase{"ClientAsked", true, "client", "client", "csd", false},
        DecorationCase{"ServerAskedCsdRule", false, "server", "client", "csd", false}),
    [](const testing::TestParamInfo<DecorationCase>& p) { return p.param.name; });

// At scale 2 sway lays out in logical pixels and grim reads physical ones; a buffer of
// scale 1 is doubled, and a pointer at an odd physical pixel lands on a half pixel.
TEST(SwayKit, ScaleTwoDoublesTheLayoutInPhysicalPixels) {
  Sway sway;
  ASSERT_TRUE(sway.setScale(2));
  Probe probe(sway.clientEnv());
  const auto v = sway.waitView("app_id=hover");
  ASSERT_TRUE(v) << sway.log();
  EXPECT_EQ(v->content, (Rect{386, 332, 570, 578}));
  ASSERT_TRUE(xtest::pollUntil([&] { return tally(sway.grab(v->content)).red > 0; }));
  // The window reaches past the 384-pixel-high layout; read what is on the output.
  const auto t = tally(sway.grab({386, 332, 570, 768 - 332}));
  EXPECT_EQ(t.other, 0);
  EXPECT_EQ(t.redBox, (Rect{386 + 64, 332 + 32, 206, 206}));
  sway.pointer().moveTo(386 + 101, 332 + 81);
  EXPECT_TRUE(probe.said("enter 50.50 40.50")) << probe.output();
}

// sway's X server is started in namespaces of its own, out of every other client's sight.
TEST(SwayKit, XwaylandServesOnlyInsideSwaysNamespaces) {
  if (!wltest::xwaylandNamespacesPermitted()) {
    GTEST_SKIP() << "this system makes no private mount and network namespaces for sway's X server";
  }
  wltest::SwayOptions o;
  o.xwayland = true;
  Sway sway(o);
  std::string display;
  ASSERT_TRUE(xtest::pollUntil([&] { return !(display = sway.xDisplay()).empty(); }))
      << sway.log();
  ASSERT_TRUE(sway.allowRootX()) << sway.log();
  EXPECT_EQ(xtest::runCommand(sway.xCommand({"xdpyinfo"}), display), 0);
  struct stat inside {}, outside {};
  ASSERT_EQ(::stat(("/proc/" + std::to_string(sway.pid()) + "/root/tmp").c_str(), &inside), 0);
  ASSERT_EQ(::stat("/tmp", &outside), 0);
  EXPECT_NE(inside.st_dev, outside.st_dev) << "sway's /tmp is the machine's";
}

// weston has no seat and places windows where it likes: find the probe by its pixels.
TEST(WestonKit, ScreenshotShowsTheWindowOpaque) {
  wltest::Weston weston;
  Probe probe(weston.clientEnv());
  std::optional<xtest::Snapshot> shot;
  ASSERT_TRUE(xtest::pollUntil([&] {
    shot = weston.grab();
    return shot && tally(*shot).red == 103 * 103;
  })) << weston.log();
  const Rect box = tally(*shot).redBox;
  EXPECT_EQ(box.width, 103);
  EXPECT_EQ(box.height, 103);
  // The window's grey reaches 32 px left and 16 px above the square.
  EXPECT_EQ(rgbText(shot->at(box.x - 32, box.y - 16)), rgbText(kGrey));
  EXPECT_NE(rgbText(shot->at(box.x - 33, box.y - 17)), rgbText(kGrey));
}

// What grim and ImageMagick write, headers with comments and short files included.
TEST(Netpbm, ReadsPpmAndPamAndRefusesWhatItCannotRead) {
  const std::string rgbBytes("\xff\x00\x00\x00\x80\xff", 6);
  const auto ppm = wltest::readNetpbm("P6\n# made by a test\n2 # wide\n1\n255\n" + rgbBytes, 10, 20);
  EXPECT_EQ(ppm.area(), (Rect{10, 20, 2, 1}));
  EXPECT_EQ(rgbText(ppm.at(10, 20)), rgbText(kRed));
  EXPECT_EQ(rgbText(ppm.at(11, 20)), rgbText(rgb(0, 128, 255)));

  const std::string pamHeader =
      "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  const auto pam = wltest::readNetpbm(pamHeader + std::string("\xf0\xf0\xf0\xff\xf0\xf0\xf0\x00", 8));
  EXPECT_EQ(rgbText(pam.at(0, 0)), rgbText(kGrey));
  EXPECT_EQ(rgbText(pam.at(1, 0)), rgbText(rgb(0, 0, 0))) << "transparent is not what is seen";

  for (const std::string& bad : std::vector<std::string>{"P3\n1 1\n255\n1 2 3", "P6\n2 1\n255\n" + rgbBytes.substr(0, 5),
                                "P6\n2 1\n65535\n" + rgbBytes + rgbBytes, "P6\n0 1\n255\n",
                                "P6\n2 1", "P6\n99999999999 1\n255\n"}) {
    EXPECT_THROW(wltest::readNetpbm(bad), std::runtime_error) << bad;
  }
}

TEST(Json, ReadsWhatSwaymsgAnswers) {
  const auto j = wltest::Json::parse(
      R"({"type":"con","pid":42,"name":"F\u00f6rm \"1\"","app_id":null,"focused":true,)"
      R"("rect":{"x":-2,"y":1.5e1},"nodes":[],"floating_nodes":[{"x":1},[]]})");
  EXPECT_EQ(j["type"].string(), "con");
  EXPECT_EQ(j["pid"].integer(), 42);
  EXPECT_EQ(j["name"].string(), "F\xc3\xb6rm \"1\"");
  EXPECT_TRUE(j["app_id"].isNull());
  EXPECT_TRUE(j["focused"].boolean());
  EXPECT_EQ(j["rect"]["x"].integer(), -2);
  EXPECT_EQ(j["rect"]["y"].integer(), 15);
  EXPECT_TRUE(j["missing"]["deeper"].isNull());
  EXPECT_EQ(j["floating_nodes"].items().size(), 2u);
  for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "\"open", "{} x", "tru"}) {
    EXPECT_THROW(wltest::Json::parse(bad), std::runtime_error) << bad;
  }
}

}  // namespace
