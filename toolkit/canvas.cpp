#include "canvas.h"

#include <algorithm>
#include <cstddef>

namespace tk {

namespace {

std::size_t count(int n) { return static_cast<std::size_t>(n); }

const Rgb* srcRow(const PixelImage& src, int y) {
  return src.pixels.data() + count(y) * count(src.width);
}

}  // namespace

Canvas::Canvas(Size size) { resize(size); }

void Canvas::resize(Size size) {
  const int w = std::max(size.width, 0);
  const int h = std::max(size.height, 0);
  if (w == image_.width && h == image_.height) return;
  PixelImage next;
  next.width = w;
  next.height = h;
  next.pixels.assign(count(w) * count(h), 0);
  const int keepW = std::min(w, image_.width);
  const int keepH = std::min(h, image_.height);
  for (int y = 0; y < keepH; ++y) {
    const Rgb* from = srcRow(image_, y);
    std::copy(from, from + keepW, next.pixels.data() + count(y) * count(w));
  }
  image_ = std::move(next);
}

void Canvas::fillRect(const Rect& rect, Rgb colour) {
  const Rect r = rect.intersected(Rect{0, 0, image_.width, image_.height});
  for (int y = r.top; y < r.bottom; ++y) {
    Rgb* dst = row(y);
    std::fill(dst + r.left, dst + r.right, colour);
  }
}

Rect Canvas::target(Point at, const PixelImage& src, const Rect& clip) const {
  // In 64 bits, so that a picture placed near the ends of the int range cannot wrap round.
  using Wide = long long;
  const Wide left = std::max({Wide{at.x}, Wide{0}, Wide{clip.left}});
  const Wide top = std::max({Wide{at.y}, Wide{0}, Wide{clip.top}});
  const Wide right = std::min({Wide{at.x} + src.width, Wide{image_.width}, Wide{clip.right}});
  const Wide bottom = std::min({Wide{at.y} + src.height, Wide{image_.height}, Wide{clip.bottom}});
  if (right <= left || bottom <= top) return Rect{};
  return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
              static_cast<int>(bottom)};
}

void Canvas::drawImage(Point at, const PixelImage& src, const Rect& clip) {
  const Rect r = target(at, src, clip);
  for (int y = r.top; y < r.bottom; ++y) {
    const Rgb* from = srcRow(src, y - at.y) + (r.left - at.x);
    std::copy(from, from + r.width(), row(y) + r.left);
  }
}

void Canvas::drawTransparent(Point at, const PixelImage& src, Rgb key, ColorResolution res,
                             const Rect& clip) {
  if (res.cells != nullptr) {
    // A colour-map display: what lands in the key's cell is the key to the eye.
    const ColorCells& cells = *res.cells;
    const std::uint32_t keyCell = cells.of(key);
    copyUnless(at, src, clip, [&](Rgb p) { return cells.of(p) == keyCell; });
    return;
  }
  // Reducing a colour keeps the high bits of each channel, so comparing under this mask is
  // the same as comparing the reduced colours.
  const Rgb mask = res.reduce(0xffffffU);
  const Rgb maskedKey = key & mask;
  copyUnless(at, src, clip, [&](Rgb p) { return (p & mask) == maskedKey; });
}

}  // namespace tk
