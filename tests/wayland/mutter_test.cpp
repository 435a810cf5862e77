// mutter, nested on Xvfb: no xdg-decoration, so the program draws its own frame around the
// designed outer size; first paint, a hover walk and closing through the frame's button.
#include "wayland_session.h"

namespace wle2e {
namespace {

constexpr Rgb kFrameLine = xtest::rgb(160, 160, 160);  // the frame's outline, all round

// The program's frame on the output: the box its outline spans.
std::optional<Rect> frameOn(xtest::Connection& x) {
  const Rect all{0, 0, 1000, 740};
  const auto shot = x.snapshot(all);
  int left = all.width, top = all.height, right = -1, bottom = -1;
  for (int y = 0; y < all.height; ++y) {
    for (int px = 0; px < all.width; ++px) {
      if (shot.at(px, y) != kFrameLine) continue;
      left = std::min(left, px);
      right = std::max(right, px);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

TEST(Mutter, PaintsInItsOwnFrameHoversAndClosesThroughItsButton) {
  wltest::Mutter mutter;
  xtest::Connection x(mutter.display());
  auto env = mutter.clientEnv();
  env.emplace_back("HOVER_BACKEND", "wayland");
  xtest::Program program({HOVER_EXE, {}, std::nullopt, env});

  std::optional<Rect> frame;
  Rect client;
  const bool painted = xtest::pollUntil([&] {
    frame = frameOn(x);
    if (!frame) return false;
    client = Rect{frame->x + kOwnBorder, frame->y + kOwnTitle, frame->width - 2 * kOwnBorder,
                  frame->height - kOwnTitle - kOwnBorder};
    return x.pixel(client.x + e2e::kImageAt.x + e2e::kDiscCentre,
                   client.y + e2e::kImageAt.y + e2e::kDiscCentre) == e2e::kRed;
  }, 15s);
  ASSERT_TRUE(painted) << "no disc in a frame of the program's; " << e2e::programReport(program)
                       << "\n" << mutter.log();
  EXPECT_EQ(frame->width, kDesignedWidth);
  EXPECT_EQ(frame->height, kDesignedHeight);
  expectOnlyDiscOverFace(x.snapshot(client), e2e::kImageAt);
  if (const auto file = e2e::shotPath("mutter")) wltest::savePng(x.snapshot({0, 0, 1000, 740}), *file);

  const auto shown = [&] {
    const int y = client.y + e2e::kImageAt.y + e2e::kDiscCentre;
    const int centre = client.x + e2e::kImageAt.x + e2e::kDiscCentre;
    return e2e::shownBy(x.pixel(centre - 40, y), x.pixel(centre - 50, y));
  };
  struct Step {
    int x, y;
    Shown shown;
  };
  const Point disc{client.x + e2e::kImageAt.x + e2e::kDiscCentre,
                   client.y + e2e::kImageAt.y + e2e::kDiscCentre};
  const Step steps[] = {
      {disc.x, disc.y, Shown::Hover},
      {client.x + 10, client.y + 10, Shown::Normal},
      {disc.x, disc.y, Shown::Hover},
      // Off the window: the last move was over the disc.
      {frame->x + frame->width + 40, frame->y + 40, Shown::Hover},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "pointer at " << s.x << "," << s.y);
    x.movePointer(s.x, s.y);
    EXPECT_TRUE(xtest::pollUntil([&] { return shown() == s.shown; }, 5s))
        << e2e::shownText(shown());
  }

  // The close button: the title bar's rightmost, 17 pixels square, 2 in from the client's
  // right edge.
  x.movePointer(client.x + client.width - 2 - 9, frame->y + 13);
  x.pressButton(1);
  x.releaseButton(1);
  EXPECT_EQ(program.waitExit(10s), 0) << e2e::programReport(program);
}

}  // namespace
}  // namespace wle2e
