#include "icon.h"

#include "toolkit/bmp.h"

namespace pictures {

namespace {

constexpr tk::Rgb kBlack = tk::makeRgb(0, 0, 0);
constexpr tk::Rgb kMaroon = tk::makeRgb(128, 0, 0);
constexpr tk::Rgb kSilver = tk::makeRgb(192, 192, 192);
constexpr tk::Rgb kRed = tk::makeRgb(255, 0, 0);
constexpr tk::Rgb kWhite = tk::makeRgb(255, 255, 255);

// Shapes are tested in doubled coordinates, so that centres may sit between pixels.

// The ball: radius 12.5 around (15.5, 14.5).
bool inBall(int x, int y) {
  const int dx = 2 * x - 31;
  const int dy = 2 * y - 29;
  return dx * dx + dy * dy <= 25 * 25;
}

// The lit part of the ball: a slightly smaller disc moved up and to the left, so that what
// remains of the ball is a dark crescent at the lower right.
bool inLitPart(int x, int y) {
  const int dx = 2 * x - 28;
  const int dy = 2 * y - 26;
  return dx * dx + dy * dy <= 23 * 23;
}

// The highlight: radius 2 around (10.5, 9.5).
bool inHighlight(int x, int y) {
  const int dx = 2 * x - 21;
  const int dy = 2 * y - 19;
  return dx * dx + dy * dy <= 4 * 4;
}

// The shadow on the ground: an ellipse 22 by 4 pixels around (15.5, 28.5).
bool inShadow(int x, int y) {
  const int dx = 2 * x - 31;
  const int dy = 2 * y - 57;
  return dx * dx * 16 + dy * dy * 484 <= 22 * 22 * 16;
}

tk::Rgb iconPixel(int x, int y) {
  if (!inBall(x, y)) return inShadow(x, y) ? kSilver : kWhite;
  const bool edge =
      !inBall(x + 1, y) || !inBall(x - 1, y) || !inBall(x, y + 1) || !inBall(x, y - 1);
  if (edge) return kBlack;
  if (inHighlight(x, y)) return kWhite;
  return inLitPart(x, y) ? kRed : kMaroon;
}

}  // namespace

tk::PixelImage mainIcon() {
  tk::PixelImage icon;
  icon.width = kIconSize;
  icon.height = kIconSize;
  icon.pixels.reserve(static_cast<std::size_t>(kIconSize) * kIconSize);
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) icon.pixels.push_back(iconPixel(x, y));
  }
  return icon;
}

std::vector<std::uint8_t> mainIconBmp() { return tk::writeBmp24(mainIcon()); }

}  // namespace pictures
