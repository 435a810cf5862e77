// kwin_wayland nested on Xvfb, for the fractional scales no other compositor here offers.
#include <cmath>
#include <sstream>

#include "wltest.h"

namespace wltest {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSocket = "wltest-kwin";
// Physical pixels of the output; the logical size is this over the scale.
constexpr int kOutputWidth = 1000;
constexpr int kOutputHeight = 740;
// What kwin's Breeze theme draws above a window's surface, and the empty output.
constexpr Rgb kTitleBar = xtest::rgb(239, 240, 241);
constexpr Rgb kEmpty = xtest::rgb(0, 0, 0);

}  // namespace

Kwin::Kwin(double scale) : NestedCompositor("kwin", kSocket) {
  // The installed binary's file capability makes exec fail here; a copy has none.
  const fs::path binary = home() / "kwin_wayland";
  fs::copy_file("/usr/bin/kwin_wayland", binary);
  fs::permissions(binary, fs::perms::owner_all, fs::perm_options::replace);
  std::ostringstream s;
  s << scale;
  // QPainter compositing: no GPU here.
  start({binary.string(), "--x11-display", display(), "--socket", kSocket, "--width",
         std::to_string(static_cast<int>(kOutputWidth / scale)), "--height",
         std::to_string(static_cast<int>(kOutputHeight / scale)), "--scale", s.str(),
         "--no-lockscreen", "--no-kactivities"},
        {{"KWIN_COMPOSE", "Q"}});
}

std::optional<Rect> Kwin::clientArea(xtest::Connection& x) {
  const Rect all{0, 0, kOutputWidth, kOutputHeight};
  const Snapshot shot = x.snapshot(all);
  int left = all.width, top = all.height, right = -1, bottom = -1;
  for (int y = 0; y < all.height; ++y) {
    for (int px = 0; px < all.width; ++px) {
      if (shot.at(px, y) == kEmpty) continue;
      left = std::min(left, px);
      right = std::max(right, px);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  // Down the left edge to the title bar (past its rounded, blended corner), then past it.
  const int column = left + 2;
  int y = top;
  while (y <= bottom && shot.at(column, y) != kTitleBar) ++y;
  while (y <= bottom && shot.at(column, y) == kTitleBar) ++y;
  if (y > bottom) return std::nullopt;
  return Rect{left, y, right - left + 1, bottom - y + 1};
}

}  // namespace wltest
