/*
 * Pixel-level drawing on a PixelImage: fill clips its rectangle before it writes, and frame is
 * four such fills, so both accept areas partly or wholly outside the image.
 */
#include "paint.h"

namespace tk::drawn {

Rgb blend(Rgb under, Rgb over, unsigned coverage) {
  if (coverage >= 255) return over;
  // Needs coverage below 255, which the return above ensures. From 0 to 255 at coverage 128: (0 *
  // 127 + 255 * 128 + 127) / 255 = 128.
  const auto ch = [&](unsigned a, unsigned b) {
    // a + (b - a) * coverage / 255, rounded to nearest, in unsigned arithmetic.
    return (a * (255 - coverage) + b * coverage + 127) / 255;
  };
  return makeRgb(ch(redOf(under), redOf(over)), ch(greenOf(under), greenOf(over)),
                 ch(blueOf(under), blueOf(over)));
}

void fill(PixelImage& image, const Rect& area, Rgb color) {
  const Rect clipped = area.intersected(Rect::fromSize(0, 0, image.width, image.height));
  for (int y = clipped.top; y < clipped.bottom; ++y) {
    for (int x = clipped.left; x < clipped.right; ++x) image.at(x, y) = color;
  }
}

void frame(PixelImage& image, const Rect& area, Rgb color) {
  if (area.empty()) return;
  fill(image, Rect{area.left, area.top, area.right, area.top + 1}, color);
  fill(image, Rect{area.left, area.bottom - 1, area.right, area.bottom}, color);
  fill(image, Rect{area.left, area.top, area.left + 1, area.bottom}, color);
  fill(image, Rect{area.right - 1, area.top, area.right, area.bottom}, color);
}

}  // namespace tk::drawn
