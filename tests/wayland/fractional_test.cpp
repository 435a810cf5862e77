// Fractional output scales under kwin: the program lays out as on an X11 screen of the
// scale's density, draws its pictures at their own size in a buffer of the scale's size,
// and the compositor shows that buffer one pixel for one.
#include "wayland_session.h"

namespace wle2e {
namespace {

struct Case {
  const char* name;
  double scale;
  int dpi;
  Point at;  // Image1 at that density, as the X11 program puts it
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"Scale125", 1.25, 120, {39, 20}},
    {"Scale150", 1.5, 144, {49, 25}},
};

// The X11 program's client at the density, no window manager.
std::optional<xtest::Snapshot> x11Client(int dpi, Point at) {
  e2e::Session x(xtest::WmKind::NoWm, {"1280x1024x24", dpi, {}});
  x.launch({}, {{"HOVER_BACKEND", "x11"}});
  const auto w = x.x.findClient("Form1");
  if (!w || !e2e::waitPainted(x.x, *w, at)) return std::nullopt;
  return x.x.clientSnapshot(*w);
}

class OnKwin {
 public:
  explicit OnKwin(double scale, const wltest::Env& extra = {}) : kwin(scale), x(kwin.display()) {
    auto env = kwin.clientEnv();
    env.emplace_back("HOVER_BACKEND", "wayland");
    env.insert(env.end(), extra.begin(), extra.end());
    program.emplace(xtest::Program::Options{HOVER_EXE, {}, std::nullopt, env});
  }
  // The client once its disc is painted at `at`.
  std::optional<Rect> waitPainted(Point at) {
    std::optional<Rect> area;
    xtest::pollUntil([&] {
      area = wltest::Kwin::clientArea(x);
      return area && area->width > at.x + e2e::kDiscCentre &&
             x.pixel(area->x + at.x + e2e::kDiscCentre, area->y + at.y + e2e::kDiscCentre) ==
                 e2e::kRed;
    }, 15s);
    if (const auto file = e2e::shotPath("kwin")) {
      wltest::savePng(x.snapshot({0, 0, 1000, 740}), *file);
    }
    return area;
  }
  Shown shown(const Rect& area, Point at) {
    const int y = area.y + at.y + e2e::kDiscCentre;
    const int centre = area.x + at.x + e2e::kDiscCentre;
    return e2e::shownBy(x.pixel(centre - 40, y), x.pixel(centre - 50, y));
  }
  bool waitShown(const Rect& area, Point at, Shown s) {
    return xtest::pollUntil([&] { return shown(area, at) == s; }, 5s);
  }

  wltest::Kwin kwin;
  xtest::Connection x;
  std::optional<xtest::Program> program;
};

class FractionalScale : public testing::TestWithParam<Case> {};

TEST_P(FractionalScale, FirstPaintIsTheX11ProgramsAtTheDensityPixelForPixel) {
  const Case& c = GetParam();
  const auto reference = x11Client(c.dpi, c.at);
  ASSERT_TRUE(reference) << "the X11 program at " << c.dpi << " dpi painted no picture at "
                         << c.at.x << "," << c.at.y;
  OnKwin k(c.scale);
  const auto area = k.waitPainted(c.at);
  ASSERT_TRUE(area) << "no disc at " << c.at.x << "," << c.at.y << ":\n"
                    << e2e::programReport(*k.program);
  // No row or column dropped or doubled: the logical size times the scale, within the
  // rounding of the window's edges to physical pixels.
  EXPECT_NEAR(area->width, kDesignedWidth * c.scale, 1.0);
  EXPECT_NEAR(area->height, kDesignedHeight * c.scale, 1.0);

  const auto shot = k.x.snapshot(*area);
  const auto& r = reference->area();
  int different = 0, notFace = 0, red = 0;
  for (int y = 0; y < area->height; ++y) {
    for (int x = 0; x < area->width; ++x) {
      const Rgb p = shot.at(area->x + x, area->y + y);
      red += (p & 0xffff) == 0 && p != 0;
      if (x < r.width && y < r.height) {
        different += p != reference->at(r.x + x, r.y + y);
      } else {
        notFace += p != e2e::kFace;
      }
    }
  }
  EXPECT_EQ(different, 0) << "pixels of the top-left " << r.width << " x " << r.height
                          << " that are not the X11 program's at " << c.dpi << " dpi";
  EXPECT_EQ(notFace, 0) << "pixels beyond it that are not the button face";
  EXPECT_EQ(red, e2e::kDiscPixels) << "pure red pixels of the disc";
}

INSTANTIATE_TEST_SUITE_P(Kwin, FractionalScale, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

// The pointer's logical position lands on the buffer pixel under it at 1.5, so Image1
// (49,25)-(211,186) at 144 dpi takes the moves exactly where it lies; leaving keeps the
// hover, as everywhere.
TEST(FractionalScaleHover, FollowsThePointerAtOneAndAHalf) {
  const Case& c = kCases[1];
  OnKwin k(c.scale);
  const auto area = k.waitPainted(c.at);
  ASSERT_TRUE(area) << e2e::programReport(*k.program);
  const Point disc{area->x + c.at.x + e2e::kDiscCentre, area->y + c.at.y + e2e::kDiscCentre};
  struct Step {
    int x, y;
    Shown shown;
  };
  const int row = area->y + 100;
  const Step steps[] = {
      {disc.x, disc.y, Shown::Hover},
      {area->x + 230, row, Shown::Normal},
      {area->x + 209, row, Shown::Hover},  // Image1's last columns, beside the picture
      {area->x + 213, row, Shown::Normal},
      {disc.x, disc.y, Shown::Hover},
      // Off the window altogether: the last move was over Image1.
      {area->x + area->width + 40, area->y + 10, Shown::Hover},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "pointer at " << s.x << "," << s.y);
    k.x.movePointer(s.x, s.y);
    EXPECT_TRUE(k.waitShown(*area, c.at, s.shown)) << e2e::shownText(k.shown(*area, c.at));
  }
}

#ifdef FAIL_TIMERFD_LIB
// The start-up box (a refused timer) at 1.5: its face the X11 program's at 144 dpi.
TEST(FractionalScaleBox, TheBoxIsTheX11ProgramsAtTheDensity) {
  const wltest::Env refuse = {{"LD_PRELOAD", FAIL_TIMERFD_LIB},
                              {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  std::optional<xtest::Snapshot> reference;
  {
    e2e::Session x(xtest::WmKind::NoWm, {"1280x1024x24", 144, {}});
    auto env = refuse;
    env.emplace_back("HOVER_BACKEND", "x11");
    x.launch({}, env);
    const auto w = x.x.findClient("Application Error");
    ASSERT_TRUE(w) << "no box from the X11 program";
    ASSERT_TRUE(e2e::waitSteady(x.x, *w));
    reference = x.x.clientSnapshot(*w);
  }
  OnKwin k(1.5, refuse);
  std::optional<Rect> area;
  const auto& r = reference->area();
  int different = -1;
  // Compared until it matches: the box may show before its face is in.
  xtest::pollUntil([&] {
    area = wltest::Kwin::clientArea(k.x);
    if (!area || area->width < r.width || area->height < r.height) return false;
    const auto shot = k.x.snapshot(*area);
    different = 0;
    for (int y = 0; y < area->height; ++y) {
      for (int x = 0; x < area->width; ++x) {
        const Rgb expected =
            x < r.width && y < r.height ? reference->at(r.x + x, r.y + y) : e2e::kFace;
        different += shot.at(area->x + x, area->y + y) != expected;
      }
    }
    return different == 0;
  });
  ASSERT_TRUE(area) << "no box on kwin; " << e2e::programReport(*k.program);
  EXPECT_EQ(different, 0) << "pixels of the box that are not the X11 program's at 144 dpi in its "
                          << r.width << " x " << r.height << ", or the face beyond";
  // The logical size holds the face: at most the rounding of one logical pixel more.
  EXPECT_LE(area->width - r.width, 2);
  EXPECT_LE(area->height - r.height, 2);
}
#endif

}  // namespace
}  // namespace wle2e
