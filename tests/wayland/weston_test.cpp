// weston offers no xdg-decoration: the program draws its own frame, and the outer size
// is the designed one. weston has no seat and places windows where it likes, so the
// window is found by its picture and only its paint is checked.
#include "wayland_session.h"

namespace wle2e {
namespace {

using xtest::rgbText;

TEST(Weston, FirstPaintIsExactInsideTheProgramsOwnFrame) {
  wltest::Weston weston;
  auto env = weston.clientEnv();
  env.emplace_back("HOVER_BACKEND", "wayland");
  xtest::Program program({HOVER_EXE, {}, std::nullopt, env});

  // The whole disc, pure red at its centre, on an opaque window.
  std::optional<xtest::Snapshot> shot;
  std::optional<Point> picture;
  ASSERT_TRUE(xtest::pollUntil([&] {
    shot = weston.grab();
    picture = shot ? e2e::pictureOrigin(*shot) : std::nullopt;
    return picture && shot->at(picture->x + e2e::kDiscCentre, picture->y + e2e::kDiscCentre) ==
                          e2e::kRed;
  })) << "no picture on weston's screen; " << e2e::programReport(program) << weston.log();
  if (const auto path = e2e::shotPath("first-paint")) wltest::savePng(*shot, *path);

  const Rect client{picture->x - e2e::kImageAt.x, picture->y - e2e::kImageAt.y,
                    kDesignedWidth - 2 * kOwnBorder, kDesignedHeight - kOwnTitle - kOwnBorder};
  const Rect outer{client.x - kOwnBorder, client.y - kOwnTitle, kDesignedWidth, kDesignedHeight};
  std::vector<Rgb> pixels;
  for (int y = client.y; y < client.y + client.height; ++y) {
    for (int x = client.x; x < client.x + client.width; ++x) pixels.push_back(shot->at(x, y));
  }
  expectOnlyDiscOverFace(xtest::Snapshot({0, 0, client.width, client.height}, std::move(pixels)),
                         e2e::kImageAt);

  // The frame ends where the designed outer rectangle does: on each side the frame's own
  // edge differs from what lies beyond it.
  struct Edge {
    const char* side;
    int x, y, dx, dy;  // a pixel on the outer edge, and the step outwards
  };
  const Edge edges[] = {
      {"left", outer.x, outer.y + outer.height / 2, -1, 0},
      {"right", outer.x + outer.width - 1, outer.y + outer.height / 2, 1, 0},
      {"top", outer.x + outer.width / 3, outer.y, 0, -1},
      {"bottom", outer.x + outer.width / 2, outer.y + outer.height - 1, 0, 1},
  };
  for (const auto& e : edges) {
    const Rgb edge = shot->at(e.x, e.y);
    EXPECT_NE(rgbText(edge), rgbText(e2e::kFace)) << e.side << ": no frame around the client";
    EXPECT_NE(rgbText(edge), rgbText(shot->at(e.x + e.dx, e.y + e.dy)))
        << e.side << ": the frame goes on past the designed outer size";
  }
  // The title bar holds more than its background: the caption and the buttons.
  int titleColours = 0;
  const Rgb titleBackground = shot->at(outer.x + kOwnBorder + 1, outer.y + kOwnBorder + 1);
  for (int x = outer.x + kOwnBorder; x < outer.x + outer.width - kOwnBorder; ++x)
    titleColours += shot->at(x, outer.y + kOwnTitle / 2) != titleBackground;
  EXPECT_GT(titleColours, 20) << "an empty title bar";
}

// weston's shell follows the show states the launcher asks for, which sway has none of.
TEST(Weston, MaximizedFillsTheScreenBelowThePanelWithThePictureInPlace) {
  wltest::Weston weston;
  auto env = weston.clientEnv();
  env.emplace_back("HOVER_BACKEND", "wayland");
  xtest::Program program({HOVER_EXE, {"-maximized"}, std::nullopt, env});
  std::optional<xtest::Snapshot> shot;
  std::optional<Point> picture;
  // A maximised window has no side or bottom border: its client reaches the screen's
  // left, right and bottom edges, and the picture is at its place from the left edge.
  EXPECT_TRUE(xtest::pollUntil([&] {
    shot = weston.grab();
    picture = shot ? e2e::pictureOrigin(*shot) : std::nullopt;
    return picture && picture->x == e2e::kImageAt.x && shot->at(0, 700) == e2e::kFace &&
           shot->at(1023, 700) == e2e::kFace && shot->at(1023, 767) == e2e::kFace;
  })) << "not maximised; the picture is "
      << (picture ? "at " + std::to_string(picture->x) + "," + std::to_string(picture->y)
                  : std::string("nowhere"))
      << "\n" << program.stderrText();
  if (const auto path = e2e::shotPath("maximized"); path && shot) wltest::savePng(*shot, *path);
}

TEST(Weston, IconicNeverShowsTheWindow) {
  wltest::Weston weston;
  auto env = weston.clientEnv();
  env.emplace_back("HOVER_BACKEND", "wayland");
  xtest::Program program({HOVER_EXE, {"-iconic"}, std::nullopt, env});
  // For a second, as long as the program's start takes many times over.
  for (int i = 0; i < 8; ++i) {
    const auto shot = weston.grab();
    ASSERT_TRUE(shot);
    EXPECT_FALSE(e2e::pictureOrigin(*shot)) << "the window showed, look " << i;
  }
  EXPECT_TRUE(program.running()) << program.stderrText();
}

}  // namespace
}  // namespace wle2e
