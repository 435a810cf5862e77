// Output scale 2: the program draws buffers of scale 2, its layout as on an X11 screen of
// twice the density (192 pixels per inch) and its pictures at their own size, crisp; and
// it follows the output when the scale changes under a shown window, to the layout a
// fresh start at the new scale has, whatever scales came before.
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "wayland_session.h"

namespace wle2e {
namespace {

// The picture's place and pixels as the X11 program draws them at 192 pixels per inch.
struct Reference {
  Point at;
  xtest::Snapshot picture;
};

// Image1's square of the client, `at` relative to the snapshot's area.
xtest::Snapshot pictureBlock(const xtest::Snapshot& client, Point at) {
  const auto& a = client.area();
  std::vector<Rgb> pixels;
  for (int y = 0; y < e2e::kControlSize; ++y) {
    for (int x = 0; x < e2e::kControlSize; ++x)
      pixels.push_back(client.at(a.x + at.x + x, a.y + at.y + y));
  }
  return xtest::Snapshot({0, 0, e2e::kControlSize, e2e::kControlSize}, std::move(pixels));
}

std::optional<Reference> x11At(int dpi) {
  e2e::Session x(xtest::WmKind::NoWm, {"1280x1024x24", dpi, {}});
  x.launch({}, {{"HOVER_BACKEND", "x11"}});
  const auto w = x.x.findClient("Form1");
  if (!w) return std::nullopt;
  std::optional<Point> at;
  xtest::pollUntil([&] {
    at = e2e::pictureOrigin(x.x.clientSnapshot(*w));
    return at && x.x.clientPixel(*w, at->x + e2e::kDiscCentre, at->y + e2e::kDiscCentre) ==
                     e2e::kRed;
  });
  if (!at) return std::nullopt;
  return Reference{*at, pictureBlock(x.x.clientSnapshot(*w), *at)};
}

int differences(const xtest::Snapshot& a, const xtest::Snapshot& b) {
  int n = 0;
  for (int y = 0; y < e2e::kControlSize; ++y) {
    for (int x = 0; x < e2e::kControlSize; ++x) n += a.at(x, y) != b.at(x, y);
  }
  return n;
}

enum class When { FromTheStart, AfterTheFirstPaint };
void PrintTo(When w, std::ostream* os) {
  *os << (w == When::FromTheStart ? "FromTheStart" : "AfterTheFirstPaint");
}

class ScaleTwo : public testing::TestWithParam<std::tuple<Frame, When>> {};

TEST_P(ScaleTwo, LaysOutAsAtTwiceTheDensityAndDrawsThePictureCrisp) {
  const auto [frame, when] = GetParam();
  const auto reference = x11At(192);
  ASSERT_TRUE(reference) << "the X11 program at 192 dpi painted no picture";

  Session s({frame, when == When::FromTheStart ? 2 : 1});
  ASSERT_TRUE(s.start({}, when == When::FromTheStart ? reference->at : e2e::kImageAt));
  // Where the whole window fits on the 512 x 384 layout of scale 2.
  ASSERT_TRUE(s.sway.command("[title=Form1] move position 0 0"));
  if (when == When::AfterTheFirstPaint) {
    ASSERT_TRUE(s.sway.setScale(2));
  }
  if (!s.waitImageAt(reference->at)) {
    const auto o = e2e::pictureOrigin(s.clientSnapshot());
    ADD_FAILURE() << "the picture is at " << (o ? std::to_string(o->x) + "," + std::to_string(o->y) : "nowhere")
                  << ", the X11 program's at 192 dpi at " << reference->at.x << "," << reference->at.y;
  }
  s.shot("scale2");

  const auto v = s.view();
  ASSERT_TRUE(v);
  if (frame == Frame::Sway) {
    EXPECT_EQ(s.client().width, 2 * kDesignedWidth);
    EXPECT_EQ(s.client().height, 2 * kDesignedHeight);
  } else {
    EXPECT_EQ(v->content.width, 2 * kDesignedWidth);
    EXPECT_EQ(v->content.height, 2 * kDesignedHeight);
  }
  // A buffer of scale 1 would be doubled: every picture pixel twice, no longer the 103
  // pixels of the X11 one.
  const auto client = s.clientSnapshot();
  EXPECT_EQ(differences(pictureBlock(client, reference->at), reference->picture), 0)
      << "the picture is not the X11 program's at 192 dpi, pixel for pixel";
  expectOnlyDiscOverFace(client, reference->at);

  s.moveInClient(reference->at.x + e2e::kDiscCentre, reference->at.y + e2e::kDiscCentre);
  EXPECT_TRUE(s.waitShown(Shown::Hover)) << e2e::shownText(s.shown());
  s.moveInClient(reference->at.x / 2, reference->at.y / 2);
  EXPECT_TRUE(s.waitShown(Shown::Normal)) << e2e::shownText(s.shown());
}

INSTANTIATE_TEST_SUITE_P(
    Sway, ScaleTwo,
    testing::Combine(testing::Values(Frame::Sway, Frame::Own),
                     testing::Values(When::FromTheStart, When::AfterTheFirstPaint)),
    [](const testing::TestParamInfo<std::tuple<Frame, When>>& p) {
      return frameName(std::get<0>(p.param)) + "_" + testing::PrintToString(std::get<1>(p.param));
    });

// Where a fresh start at the scale puts the picture, once it is painted.
std::optional<Point> freshStartAt(int scale) {
  Session s({Frame::Own, scale});
  s.launch();
  if (!s.sway.waitView("title=Form1") || !s.sway.command("[title=Form1] move position 0 0"))
    return std::nullopt;
  std::optional<Point> at;
  xtest::pollUntil([&] {
    at = e2e::pictureOrigin(s.clientSnapshot());
    return at.has_value();
  });
  return at;
}

// Text heights do not grow in proportion to the density, so a layout scaled from the one
// before drifts (1 -> 3 -> 2 put the picture at 61,31 where a start at 2 has it at 62,31):
// at every step the layout must be the one a start at that scale has. The fresh starts are
// the reference rather than the X11 program: at scale 3 sway's pixman renderer shows the
// buffer about a third of a pixel off (its edges blended), so that the picture reads a row
// lower than it is drawn; at 1 and 2 a fresh start is the X11 program's (ScaleTwo above).
TEST(ScaleWalk, EachScaleLaysOutAsAFreshStartThere) {
  std::map<int, Point> fresh;
  for (int scale : {1, 2, 3}) {
    const auto at = freshStartAt(scale);
    ASSERT_TRUE(at) << "no picture at a start on scale " << scale;
    fresh.emplace(scale, *at);
  }
  const std::vector<int> walks[] = {{1, 3, 2}, {3, 2, 3}};
  for (const auto& walk : walks) {
    Session s({Frame::Own, walk.front()});
    ASSERT_TRUE(s.start({}, fresh.at(walk.front())));
    // Where the picture stays on the output at every scale (341 x 256 logical at 3).
    ASSERT_TRUE(s.sway.command("[title=Form1] move position 0 0"));
    for (std::size_t i = 1; i < walk.size(); ++i) {
      const Point at = fresh.at(walk[i]);
      SCOPED_TRACE(testing::Message() << "step " << i << ": scale " << walk[i]);
      ASSERT_TRUE(s.sway.setScale(walk[i]));
      if (!s.waitImageAt(at)) {
        const auto o = e2e::pictureOrigin(s.clientSnapshot());
        ADD_FAILURE() << "the picture is at "
                      << (o ? std::to_string(o->x) + "," + std::to_string(o->y) : "nowhere")
                      << ", a fresh start's at " << at.x << "," << at.y;
      }
    }
  }
}

// Outputs of scales 1, 3 and 2 side by side, 1024 x 768 each (logical 1024, 341 and 512
// pixels wide), with gaps so that no rounding of their edges lets them touch: the window's
// picture while it is on one of them alone, read by grim at that output's scale.
struct Output {
  const char* name;
  int scale, left;  // left: the output's logical x in the layout
};
const Output kOutputs[] = {{"HEADLESS-1", 1, 0}, {"HEADLESS-2", 3, 1100}, {"HEADLESS-3", 2, 1500}};

std::optional<Point> pictureOn(Session& s, const Output& o) {
  const auto v = s.sway.view("title=Form1");  // logical pixels: HEADLESS-1 keeps scale 1
  const auto ppm = wltest::capture({"grim", "-o", o.name, "-t", "ppm", "-"}, s.sway.clientEnv());
  if (!v || !ppm) return std::nullopt;
  const auto shot = wltest::readNetpbm(*ppm);
  // The client inside the program's own frame, as far as the output shows it.
  const Rect& all = shot.area();
  const int x0 = (v->content.x - o.left + kOwnBorder) * o.scale;
  const int y0 = (v->content.y + kOwnTitle) * o.scale;
  if (x0 < 0 || y0 < 0 || x0 >= all.width || y0 >= all.height) return std::nullopt;
  const Rect c{x0, y0, std::min(all.width - x0, (kDesignedWidth - 2 * kOwnBorder) * o.scale),
               std::min(all.height - y0, (kDesignedHeight - kOwnTitle - kOwnBorder) * o.scale)};
  std::vector<Rgb> pixels;
  for (int y = c.y; y < c.y + c.height; ++y) {
    for (int x = c.x; x < c.x + c.width; ++x) pixels.push_back(shot.at(x, y));
  }
  return e2e::pictureOrigin(xtest::Snapshot(c, std::move(pixels)));
}

TEST(ScaleWalk, ThroughOutputsOfScalesOneThreeTwoAndBackToThree) {
  std::map<int, Point> fresh;
  for (int scale : {1, 2, 3}) {
    const auto at = freshStartAt(scale);
    ASSERT_TRUE(at) << "no picture at a start on scale " << scale;
    fresh.emplace(scale, *at);
  }
  Session s({Frame::Own, 1});
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(s.sway.command("create_output"));
  for (const Output& o : kOutputs) {
    ASSERT_TRUE(s.sway.command(std::string("output ") + o.name + " scale " +
                               std::to_string(o.scale) + " resolution 1024x768 position " +
                               std::to_string(o.left) + " 0"));
  }
  ASSERT_TRUE(s.start({}, fresh.at(1)));
  for (int step : {1, 2, 1}) {
    const Output& o = kOutputs[step];
    SCOPED_TRACE(testing::Message() << "on " << o.name << " of scale " << o.scale);
    // Clear of the other outputs: the window overhangs only the bottom of this one.
    ASSERT_TRUE(s.sway.command(std::string("[title=Form1] move to output ") + o.name +
                               ", move position 0 0"));
    const Point want = fresh.at(o.scale);
    std::optional<Point> at;
    if (!xtest::pollUntil([&] {
          at = pictureOn(s, o);
          return at && at->x == want.x && at->y == want.y;
        })) {
      ADD_FAILURE() << "the picture is at "
                    << (at ? std::to_string(at->x) + "," + std::to_string(at->y) : "nowhere")
                    << ", a fresh start's at " << want.x << "," << want.y;
    }
  }
}

// Before it is on an output the window takes the densest one's scale; on its own, less dense
// output it must end as a start with that output alone would.
TEST(ScaleWalk, AStartBesideADenserOutputEndsAsAStartOnItsOwn) {
  const auto fresh = freshStartAt(2);
  ASSERT_TRUE(fresh) << "no picture at a start on scale 2";
  Session s({Frame::Own, 2});
  ASSERT_TRUE(s.sway.command("create_output"));
  // Right of the first output's 512 x 384 logical pixels, clear of the window.
  ASSERT_TRUE(s.sway.command("output HEADLESS-2 scale 3 position 1024 0"));
  ASSERT_TRUE(s.start({}, *fresh));
}

#ifdef FAIL_TIMERFD_LIB
// The start-up box (a refused timer) on an output of the scale, and its logical size once
// it shows; the output's scale changed to `then` afterwards when that is set, and the size
// it settles at.
using Extent = std::pair<int, int>;  // logical width and height

std::optional<Extent> boxAt(int scale, std::optional<int> then = std::nullopt) {
  const std::string box = "title=\"Application Error\"";
  Session s({Frame::Sway, scale});
  s.launch({}, {{"LD_PRELOAD", FAIL_TIMERFD_LIB}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
  if (!s.sway.waitView(box)) return std::nullopt;
  const auto logical = [&]() -> std::optional<Extent> {
    const auto v = s.sway.view(box);
    if (!v) return std::nullopt;
    return Extent{v->content.width / s.scale(), v->content.height / s.scale()};
  };
  std::optional<Extent> before;
  // Seen once its face is up: drawn at the density and sized by it.
  xtest::pollUntil([&] {
    before = logical();
    const auto v = s.sway.view(box);
    return v && s.sway.grab(s.client(*v)).at(s.client(*v).x, s.client(*v).y) == e2e::kFace;
  });
  if (!then) return before;
  if (!s.sway.setScale(*then)) return std::nullopt;
  std::optional<Extent> after;
  xtest::pollUntil([&] { return (after = logical()) && after != before; }, 5s);
  return after;
}

TEST(ScaleBox, AMovedBoxIsTheSizeOfOneStartedThere) {
  const auto fresh = boxAt(2);
  ASSERT_TRUE(fresh) << "no box at scale 2";
  const auto moved = boxAt(1, 2);
  ASSERT_TRUE(moved) << "no box at scale 1";
  EXPECT_EQ(*moved, *fresh) << "width, height";
}
#endif

}  // namespace
}  // namespace wle2e
