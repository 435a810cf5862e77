// The window as the screen and the window manager see it: place, size, names,
// the first paint, closing, and the show states the launcher asks for.
#include <algorithm>
#include <filesystem>
#include <utility>

#include "session.h"

namespace e2e {
namespace {

using xtest::rgb;
using xtest::rgbText;

bool insideImage1(int x, int y) {
  return x >= kImageAt.x && x < kImageAt.x + kControlSize && y >= kImageAt.y &&
         y < kImageAt.y + kControlSize;
}

// Everything outside Image1 is background; inside, every pixel is either
// background (a keyed-out white) or a pure red of the disc, and exactly the
// disc's pixels are red: no fringe, no blend, nothing missing.
void expectOnlyDiscOverBackground(const xtest::Snapshot& client, Rgb face) {
  const auto& a = client.area();
  int strayBackground = 0, disc = 0, other = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const Rgb c = client.at(a.x + x, a.y + y);
      if (!insideImage1(x, y)) {
        strayBackground += c != face;
      } else if (c != face) {
        ((c & 0xffffu) == 0 && c != 0 ? disc : other)++;
      }
    }
  }
  EXPECT_EQ(strayBackground, 0) << "pixels outside Image1 that are not the button face";
  EXPECT_EQ(other, 0) << "pixels in Image1 that are neither background nor pure red";
  EXPECT_EQ(disc, kDiscPixels);
}

class Window : public testing::TestWithParam<WmKind> {};

TEST_P(Window, OpensAtItsDesignedPlaceAndOuterSizeWithItsNames) {
  Session s(GetParam());
  const WindowId w = s.start();
  ASSERT_NE(w, 0u);

  // The frame's top-left at (193,166), 285 x 289 with the frame, whenever the manager tells
  // the frame (kwin and fluxbox only after the map). The frame window itself may be larger
  // than what is seen (mutter's invisible borders), so the client and the extents count.
  // The managers of FrameOnly put a plain window's frame elsewhere (pekwm): checked there.
  const bool frameOnly =
      std::count(kFrameOnlyWms.begin(), kFrameOnlyWms.end(), GetParam()) > 0;
  if (!tiles(GetParam()) && !frameOnly) {
    const auto o = s.waitOuter(w, kDesignedOuter);
    EXPECT_EQ(o, kDesignedOuter) << "the frame, with extents " << s.extents(w);
    if (s.hasFrame() && !setsNoExtents(GetParam())) {
      const auto e = s.x.frameExtents(w);
      ASSERT_TRUE(e) << "the window manager set no _NET_FRAME_EXTENTS";
      EXPECT_GT(e->top, 0);
    }
  }

  // The application title keeps the first letter's case: "hover" for hover.
  EXPECT_EQ(s.x.text(w, "WM_ICON_NAME"), "hover");
  EXPECT_EQ(s.x.text(w, "_NET_WM_ICON_NAME"), "hover");
  EXPECT_EQ(s.x.text(w, "_NET_WM_NAME"), "Form1");
  const auto cls = s.x.wmClass(w);
  ASSERT_TRUE(cls);
  EXPECT_EQ(cls->first, "hover");
  EXPECT_EQ(cls->second, "Hover");
  EXPECT_EQ(s.x.pid(w), s.program->pid());
}

TEST_P(Window, FirstPaintShowsTheNormalPictureKeyedOverTheButtonFace) {
  Session s(GetParam());
  const WindowId w = s.start();
  ASSERT_NE(w, 0u);
  s.shot("first-paint");
  const auto client = s.x.clientSnapshot(w);
  const auto& a = client.area();
  auto at = [&](int x, int y) { return client.at(a.x + x, a.y + y); };

  struct Probe {
    const char* what;
    int x, y;
    Rgb expected;
  };
  const Probe probes[] = {
      {"disc centre", 83, 67, kRed},
      {"outline, left end of the centre row", 33, 67, rgb(102, 0, 0)},
      {"outline, right end of the centre row", 133, 67, rgb(102, 0, 0)},
      {"outline, top of the centre column", 83, 17, rgb(102, 0, 0)},
      {"40 px left of the centre", 43, 67, rgb(177, 0, 0)},
      {"white top-left corner", 32, 16, kFace},
      {"white top-right corner", 32 + 102, 16, kFace},
      {"white bottom-left corner (the key pixel)", 32, 16 + 102, kFace},
      {"2-pixel strip right of the picture", 135, 50, kFace},
      {"2-pixel strip below the picture", 83, 120, kFace},
      {"where hidden Image2 lies", 200, 60, kFace},
      {"where hidden Image3 lies", 200, 180, kFace},
  };
  for (const auto& p : probes) {
    EXPECT_EQ(rgbText(at(p.x, p.y)), rgbText(p.expected))
        << p.what << " at client (" << p.x << "," << p.y << ")";
  }

  expectOnlyDiscOverBackground(client, kFace);
}

TEST_P(Window, ClosingThroughTheWindowManagerExitsWithZero) {
  Session s(GetParam());
  const WindowId w = s.start();
  ASSERT_NE(w, 0u);
  if (s.hasFrame() && closesByTaskBar(GetParam())) {
    // The window manager's own close, which sends WM_DELETE_WINDOW.
    EXPECT_EQ(xtest::runCommand({"wmctrl", "-c", "Form1"}, s.server.display()), 0);
  } else {
    // What the manager's close key or button sends.
    s.x.sendDeleteWindow(w);
  }
  EXPECT_EQ(s.program->waitExit(10s), 0) << s.program->stderrText();
  EXPECT_FALSE(s.x.exists(w));
}

// Under the managers that set no frame extents, or read a later corner as the client's:
// the frame where the manager puts a plain window's frame that asks for the designed
// place, at the designed size, whenever it is told.
class FrameOnly : public testing::TestWithParam<WmKind> {};

// The frame a plain window of the kit's own gets when it asks for the designed place and
// size as the program does.
xtest::Rect plainFrameOnce(Session& s) {
  const WindowId plain = s.x.openWindow(kDesignedOuter, kFace, "plain", false);
  xtest::pollUntil([&] { return s.x.wmState(plain).has_value() && s.x.viewable(plain); });
  auto frameNow = [&] {
    const auto e = s.x.frameExtents(plain);
    const auto g = s.x.geometry(plain).value_or(xtest::Rect{});
    return e && !setsNoExtents(s.wm.kind())
               ? xtest::Rect{g.x - static_cast<int>(e->left), g.y - static_cast<int>(e->top),
                             g.width + static_cast<int>(e->left + e->right),
                             g.height + static_cast<int>(e->top + e->bottom)}
               : s.x.frameWindowRect(plain).value_or(xtest::Rect{});
  };
  // The manager may still be placing it: the frame counts once it has kept still a while.
  xtest::Rect frame = frameNow();
  xtest::pollUntil([&] {
    xtest::pollUntil([] { return false; }, 200ms);
    const auto now = frameNow();
    return std::exchange(frame, now) == now;
  }, 5s);
  s.x.destroyWindow(plain);
  return frame;
}

// The second of two: under load a manager that has only just started sometimes places the
// first window it is given otherwise than every later one (pekwm at 0,0, twm keeping the
// client at the asked corner), and the program's window comes later still.
xtest::Rect plainFrame(Session& s) {
  plainFrameOnce(s);
  return plainFrameOnce(s);
}

// Whether the program's frame is where it belongs under this manager: where the manager put
// the plain window's, or at the designed place (twm and ctwm now and then keep a plain
// window's client at the corner it asked for, as if the corner were the client's, and the
// program corrects for that). pekwm takes the corner now one way, now the other, for the
// plain window and the program alike, not always both the same way: under it the frame may
// also be where the corner read as the client's puts it.
bool wherePlainOrDesigned(Session& s, WindowId w, const xtest::Rect& got,
                          const xtest::Rect& plainPlace) {
  if (got == plainPlace || got == kDesignedOuter) return true;
  if (s.wm.kind() != WmKind::Pekwm) return false;
  const auto frame = s.x.frameWindowRect(w);
  const auto client = s.x.geometry(w);
  if (!frame || !client) return false;
  const xtest::Rect cornerAsClient{kDesignedOuter.x - (client->x - frame->x),
                                   kDesignedOuter.y - (client->y - frame->y),
                                   kDesignedOuter.width, kDesignedOuter.height};
  return got == cornerAsClient;
}

TEST_P(FrameOnly, TheFrameIsWhereThePlainWindowsIsAtTheDesignedSize) {
  Session s(GetParam());
  const auto plain = plainFrame(s);
  const WindowId w = s.start();
  ASSERT_NE(w, 0u);
  const xtest::Rect expected{plain.x, plain.y, kDesignedOuter.width, kDesignedOuter.height};
  const xtest::Rect got = s.waitOuter(w, expected);
  EXPECT_TRUE(wherePlainOrDesigned(s, w, got, expected))
      << "the frame is " << got << "; the plain window's frame is " << plain.x << ","
      << plain.y << " " << plain.width << "x" << plain.height << "; extents " << s.extents(w);
  s.shot("frame");
}

TEST_P(FrameOnly, MaximizedKeepsTheFrameInsideTheScreen) {
  Session s(GetParam());
  const WindowId w = s.start({"-maximized"});
  ASSERT_NE(w, 0u);
  const xtest::Rect screen{0, 0, s.x.screenWidth(), s.x.screenHeight()};
  // A manager that maximises nothing: the program makes the frame the screen.
  if (GetParam() == WmKind::Twm) {
    EXPECT_EQ(s.waitOuter(w, screen), screen);
  }
  xtest::pollUntil([] { return false; }, 500ms);  // a late re-placement would show by now
  const auto f = s.x.frameWindowRect(w).value_or(xtest::Rect{});
  EXPECT_TRUE(f.width > 0 && f.x >= 0 && f.y >= 0 && f.x + f.width <= screen.width &&
              f.y + f.height <= screen.height)
      << "frame window " << f.x << "," << f.y << " " << f.width << "x" << f.height;
  EXPECT_TRUE(waitPainted(s.x, w));
  s.shot("maximized");
}

// Restored the way a client without EWMH restores a window (ICCCM 4.1.4: a map request),
// the frame is where the plain window's is, and the window painted.
TEST_P(FrameOnly, IconicStartsMinimisedAndIsRestoredWithItsFrame) {
  if (GetParam() == WmKind::Evilwm) GTEST_SKIP() << "evilwm maps every window normal";
  if (GetParam() == WmKind::Enlightenment) {
    GTEST_SKIP() << "enlightenment maps an iconic start normal and sets its extents 0,0,0,0";
  }
  Session s(GetParam());
  const auto plain = plainFrame(s);
  xtest::MapWatch watch(s.server.display());
  s.launch({"-iconic"});
  const auto w = s.x.findClient("Form1", 10s, /*mapped=*/false);
  ASSERT_TRUE(w) << s.program->stderrText();
  EXPECT_TRUE(xtest::pollUntil([&] { return s.x.wmState(*w) == 3; }))
      << "WM_STATE is " << s.x.wmState(*w).value_or(-1) << ", not Iconic (3)";
  EXPECT_FALSE(s.x.viewable(*w));
  EXPECT_FALSE(watch.everMapped("Form1"));

  s.x.mapWindow(*w);
  EXPECT_TRUE(xtest::pollUntil([&] { return s.x.viewable(*w); })) << "not restored";
  const xtest::Rect expected{plain.x, plain.y, kDesignedOuter.width, kDesignedOuter.height};
  const xtest::Rect got = s.waitOuter(*w, expected);
  EXPECT_TRUE(wherePlainOrDesigned(s, *w, got, expected))
      << "the frame is " << got << "; the plain window's frame is " << plain.x << ","
      << plain.y;
  EXPECT_TRUE(waitPainted(s.x, *w));
  s.shot("restored");
}

INSTANTIATE_TEST_SUITE_P(Wm, FrameOnly, testing::ValuesIn(kFrameOnlyWms), wmParamName);

// The launcher's options are the only arguments that mean anything.
TEST(Arguments, OthersAreIgnored) {
  Session s(WmKind::Openbox);
  const WindowId w = s.start({"-geometry", "100x100+0+0", "--iconic", "maximized", "x"});
  ASSERT_NE(w, 0u);
  const auto o = s.waitOuter(w, kDesignedOuter);
  EXPECT_EQ(o, kDesignedOuter) << "the frame";
  EXPECT_EQ(s.x.wmState(w), 1) << "not in the normal state";
  const auto state = s.x.atoms(w, "_NET_WM_STATE");
  EXPECT_EQ(std::count(state.begin(), state.end(), "_NET_WM_STATE_MAXIMIZED_VERT"), 0);
}

INSTANTIATE_TEST_SUITE_P(Wm, Window, testing::ValuesIn(kEveryWm), wmParamName);
INSTANTIATE_TEST_SUITE_P(FrameOnlyWm, Window, testing::ValuesIn(kFrameOnlyWms), wmParamName);

// On a 16-bit display colours reach the screen with 5 or 6 bits a channel, so
// compare against what the display makes of each colour. Drawing at the wrong
// depth fails outright there (BadMatch), which a 24-bit server never shows.
TEST(Window16Bit, PaintsThePictureAtTheDisplaysDepth) {
  Session s(WmKind::NoWm, {"800x600x16", std::nullopt, {}});
  const WindowId w = s.start();
  ASSERT_NE(w, 0u);
  s.shot("16bit");
  // 5-6-5 truncation, read back by bit replication.
  auto at565 = [](unsigned r, unsigned g, unsigned b) {
    const unsigned r5 = r >> 3, g6 = g >> 2, b5 = b >> 3;
    return rgb((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2));
  };
  const Rgb face = at565(240, 240, 240);
  EXPECT_EQ(rgbText(s.x.clientPixel(w, 83, 67)), rgbText(kRed));
  EXPECT_EQ(rgbText(s.x.clientPixel(w, 33, 67)), rgbText(at565(102, 0, 0)));
  EXPECT_EQ(rgbText(s.x.clientPixel(w, 32, 16)), rgbText(face)) << "white corner";
  EXPECT_EQ(rgbText(s.x.clientPixel(w, 10, 10)), rgbText(face)) << "background";
  EXPECT_EQ(rgbText(s.x.clientPixel(w, 135, 50)), rgbText(face)) << "strip";
  expectOnlyDiscOverBackground(s.x.clientSnapshot(w), face);
}

// Maximised and minimised starts, as X launchers ask for them.
class ShowState : public testing::TestWithParam<WmKind> {};

TEST_P(ShowState, MaximizedFillsTheWorkAreaWithThePictureInPlace) {
  if (tiles(GetParam())) GTEST_SKIP() << "a tiled window fills its tile whatever it asks";
  Session s(GetParam());
  const WindowId w = s.start({"-maximized"});
  ASSERT_NE(w, 0u);
  if (s.hasFrame()) {
    auto maximised = [&] {
      const auto st = s.x.atoms(w, "_NET_WM_STATE");
      auto has = [&](const char* a) { return std::find(st.begin(), st.end(), a) != st.end(); };
      return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
    };
    EXPECT_TRUE(xtest::pollUntil(maximised)) << "_NET_WM_STATE lacks the MAXIMIZED atoms";
    // kwin publishes no work area here: then it is the screen.
    const auto wa =
        s.x.workArea().value_or(xtest::Rect{0, 0, s.x.screenWidth(), s.x.screenHeight()});
    // The client covers the work area less the frame's borders (a window
    // manager may push side borders off the screen, so the borders only bound it).
    auto fills = [&] {
      const auto g = s.x.geometry(w).value_or(xtest::Rect{});
      const auto e = s.extents(w);
      return g.x <= wa.x + e.left && g.y <= wa.y + e.top &&
             g.x + g.width >= wa.x + wa.width - e.right &&
             g.y + g.height >= wa.y + wa.height - e.bottom &&
             g.y + g.height <= wa.y + wa.height;
    };
    EXPECT_TRUE(xtest::pollUntil(fills, 5s));
  } else {
    // No window manager: the program sizes the window to the screen itself.
    const xtest::Rect screen{0, 0, s.x.screenWidth(), s.x.screenHeight()};
    xtest::pollUntil([&] { return s.x.geometry(w) == screen; }, 5s);
    const auto g = s.x.geometry(w).value_or(xtest::Rect{});
    EXPECT_EQ(g, screen);
  }
  // The area the window grew by is painted once its exposure is handled.
  EXPECT_TRUE(xtest::pollUntil([&] { return s.x.clientPixel(w, 600, 400) == kFace; }))
      << "the enlarged window's background is " << rgbText(s.x.clientPixel(w, 600, 400));
  s.shot("maximized");
  EXPECT_TRUE(waitPainted(s.x, w));
  EXPECT_EQ(rgbText(s.x.clientPixel(w, 43, 67)), rgbText(rgb(177, 0, 0)));
  EXPECT_EQ(rgbText(s.x.clientPixel(w, 32, 16)), rgbText(kFace));
}

TEST_P(ShowState, IconicStartsMinimisedUnfocusedAndIsRestoredAtItsPlace) {
  const WmKind wm = GetParam();
  if (wm == WmKind::NoWm || tiles(wm)) GTEST_SKIP() << "minimising needs a window manager";
  Session s(wm);
  xtest::MapWatch watch(s.server.display());
  s.launch({"-iconic"});
  const auto w = s.x.findClient("Form1", 10s, /*mapped=*/false);
  ASSERT_TRUE(w) << s.program->stderrText();
  auto minimised = [&] {
    const auto state = s.x.atoms(*w, "_NET_WM_STATE");
    return s.x.wmState(*w) == 3 &&
           std::find(state.begin(), state.end(), "_NET_WM_STATE_HIDDEN") != state.end();
  };
  EXPECT_TRUE(xtest::pollUntil(minimised))
      << "WM_STATE is " << s.x.wmState(*w).value_or(-1) << ", not Iconic (3), or not hidden";
  // Mutter maps the window normal whatever it asked, the program minimises it at once, and
  // mutter keeps a minimised client mapped to composite it; the others never map it.
  if (wm != WmKind::Mutter) {
    EXPECT_FALSE(s.x.viewable(*w));
    EXPECT_FALSE(watch.everMapped("Form1"));
  }
  EXPECT_NE(s.x.cardinals(s.x.root(), "_NET_ACTIVE_WINDOW"), std::vector<long>{long(*w)})
      << "the minimised window was activated";
  EXPECT_TRUE(s.program->running());

  // Restored, it is as designed, the frame settled while it was an icon, and painted.
  EXPECT_EQ(xtest::runCommand({"wmctrl", "-i", "-a", std::to_string(*w)}, s.server.display()), 0);
  EXPECT_TRUE(xtest::pollUntil([&] { return s.x.viewable(*w); })) << "not restored";
  EXPECT_EQ(s.waitOuter(*w, kDesignedOuter), kDesignedOuter) << "the frame";
  EXPECT_TRUE(waitPainted(s.x, *w));
  s.shot("restored");
}

INSTANTIATE_TEST_SUITE_P(Wm, ShowState, testing::ValuesIn(kEveryWm), wmParamName);

// The application title comes from the executable's file name; task bars find it in the
// icon names (icewm shows them) and, upper-cased, in the class (for grouping, and to match
// the desktop entry's StartupWMClass), while the title bar keeps the caption.
struct NameCase {
  const char* file;
  const char* title;
  const char* windowClass;
};

class TitleFromExecutable : public testing::TestWithParam<NameCase> {};

TEST_P(TitleFromExecutable, BecomesTheIconName) {
  xtest::TempDir dir;
  const auto copy = dir.path() / GetParam().file;
  std::filesystem::copy_file(HOVER_EXE, copy);
  Session s(WmKind::Icewm);
  s.launch({}, {}, copy.string());
  const auto w = s.x.findClient("Form1");
  ASSERT_TRUE(w) << s.program->stderrText();
  EXPECT_EQ(s.x.text(*w, "WM_ICON_NAME"), GetParam().title);
  EXPECT_EQ(s.x.text(*w, "_NET_WM_ICON_NAME"), GetParam().title);
  EXPECT_EQ(s.x.text(*w, "WM_NAME"), "Form1");
  EXPECT_EQ(s.x.wmClass(*w), std::make_pair(std::string(GetParam().file),
                                            std::string(GetParam().windowClass)));
}

INSTANTIATE_TEST_SUITE_P(Names, TitleFromExecutable,
                         testing::Values(NameCase{"HOVER.APP", "Hover", "Hover"},
                                         NameCase{"hover.exe", "hover", "Hover"},
                                         NameCase{"HOVER.APP.EXE", "Hover", "Hover"}),
                         [](const testing::TestParamInfo<NameCase>& p) {
                           std::string n = p.param.file;
                           for (char& c : n) {
                             if (c == '.') c = '_';
                           }
                           return n;
                         });

}  // namespace
}  // namespace e2e
