#include "disc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace pictures {

namespace {

// How a picture's red falls from the centre to the rim.
//
// The red at the distances 0, 10, 20, 30, 40 and 50 along the centre row and column is
// given by `knots`. In between, the rate of fall grows linearly within each 10-pixel stretch
// and is continuous across the knots, starting from zero at the centre (so the ball has no
// peak there). That makes the curve a chain of parabolas, C1 and concave: the red falls
// ever faster towards the rim. With the knot drops T[k], the rates at the knots follow from
// r[0] = 0, r[k+1] = T[k] / 5 - r[k]:
//   normal: 0, 0.8, 1.4, 3.2, 4.8, 10.2 per pixel
//   hover:  0, 0.2, 0.2, 0.8, 1.8, 10.4 per pixel
// The normal picture thus reads, outward along an axis, 255 255 255 255 254 254 254 253 252
// 252 | 251 250 249 248 247 246 245 244 243 241 | 240 239 237 235 233 231 228 226 223 220 |
// 217 214 210 207 203 199 195 191 186 182 | 177 172 166 160 153 146 138 130 121 112 | 102,
// and the hover picture 255 255 255 255 255 255 255 255 254 254 | 254 254 254 253 253 253
// 253 253 252 252 | 252 252 251 251 251 250 250 249 248 248 | 247 246 245 244 243 242 240
// 239 237 236 | 234 232 229 225 220 214 208 200 192 183 | 173.
//
// Off the axes a faint sheen brightens the directions nearer the horizontal and darkens
// those nearer the vertical: sheen * sin^2(2a) * cos(2a) * (d / 50)^2 at angle a and
// distance d. It vanishes on both axes and on the diagonals, keeps the picture symmetric
// about the centre row and column, and breaks the symmetry about the diagonals; at most it
// moves a pixel by 0.385 * sheen. The outline is flat `rim` whatever the curve says.
struct Shading {
  std::array<double, 6> knots;
  unsigned rim;
  double sheen;
};

constexpr Shading kNormal{{255, 251, 240, 217, 177, 102}, 102, 4.0};
constexpr Shading kHover{{255, 254, 252, 247, 234, 173}, 173, 5.0};

bool onOutline(int dx, int dy) {
  return !inDisc(dx + 1, dy) || !inDisc(dx - 1, dy) || !inDisc(dx, dy + 1) ||
         !inDisc(dx, dy - 1);
}

using Rates = std::array<double, 6>;

// The rate of fall at each knot, in red per pixel.
Rates rates(const Shading& shading) {
  Rates rate{};
  for (std::size_t k = 0; k + 1 < rate.size(); ++k) {
    rate[k + 1] = (shading.knots[k] - shading.knots[k + 1]) / 5.0 - rate[k];
  }
  return rate;
}

unsigned red(const Shading& shading, const Rates& rate, int dx, int dy) {
  const double fx = dx;
  const double fy = dy;
  const double x2 = fx * fx;
  const double y2 = fy * fy;
  const double s = x2 + y2;
  const double d = std::sqrt(s);
  const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(d / 10.0), 4);
  const double t = d - 10.0 * static_cast<double>(k);
  double value = shading.knots[k] - (rate[k] * t + (rate[k + 1] - rate[k]) * t * t / 20.0);
  if (s > 0) {
    // sin^2(2a) cos(2a) (d/50)^2 = 4 x2 y2 (x2 - y2) / s^3 * s / 2500
    value += shading.sheen * 4.0 * x2 * y2 * (x2 - y2) / (s * s * 2500.0);
  }
  const long rounded = std::lround(value);
  return static_cast<unsigned>(std::clamp<long>(rounded, shading.rim, 255));
}

tk::PixelImage picture(const Shading& shading) {
  tk::PixelImage image;
  image.width = kPictureSize;
  image.height = kPictureSize;
  image.pixels.assign(static_cast<std::size_t>(kPictureSize) * kPictureSize,
                      tk::makeRgb(255, 255, 255));
  const Rates rate = rates(shading);
  for (int y = 0; y < kPictureSize; ++y) {
    for (int x = 0; x < kPictureSize; ++x) {
      const int dx = x - kDiscCentre;
      const int dy = y - kDiscCentre;
      if (!inDisc(dx, dy)) continue;
      const unsigned r = onOutline(dx, dy) ? shading.rim : red(shading, rate, dx, dy);
      image.at(x, y) = tk::makeRgb(r, 0, 0);
    }
  }
  return image;
}

}  // namespace

bool inDisc(int dx, int dy) {
  const int ax = std::abs(dx);
  const int ay = std::abs(dy);
  // Far outside the picture: no need to square, and no risk of overflow.
  if (ax > kPictureSize || ay > kPictureSize) return false;
  const int s = ax * ax + ay * ay;
  if (s <= 2544) return true;
  if (s >= 2582) return false;
  // The band in between is ragged: it belongs to the disc near the left and right ends of
  // the centre row, not near the ends of the centre column, with a few exceptions each way.
  if (ax > ay) return !(ax == 50 && (ay == 8 || ay == 9));
  if (ay > ax) return (ax == 7 && ay == 50) || (ax == 12 && ay == 49);
  return false;
}

tk::PixelImage normalPicture() { return picture(kNormal); }
tk::PixelImage hoverPicture() { return picture(kHover); }

}  // namespace pictures
