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

Canvas::Canvas(Size size) {
  own_.width = std::max(size.width, 0);
  own_.height = std::max(size.height, 0);
  own_.pixels.assign(count(own_.width) * count(own_.height), 0);
  area_ = Rect::fromSize(0, 0, own_.width, own_.height);
  pixels_ = own_.pixels.data();
}

Canvas::Canvas(const PixelBand& band) : area_(band.area), pixels_(band.pixels) {
  if (area_.empty()) area_ = Rect{};
}

Canvas::Canvas(Canvas&& other) noexcept
    : own_(std::move(other.own_)), area_(other.area_), pixels_(other.pixels_) {
  // A moved vector keeps its buffer, so an owning canvas's pointer still holds.
  other.area_ = Rect{};
  other.pixels_ = nullptr;
}

void Canvas::fillRect(const Rect& rect, Rgb colour) {
  const Rect r = rect.intersected(area_);
  for (int y = r.top; y < r.bottom; ++y) {
    Rgb* dst = at(r.left, y);
    std::fill(dst, dst + r.width(), colour);
  }
}

Rect Canvas::target(Point at, const PixelImage& src, const Rect& clip) const {
  // In 64 bits, so that a picture placed near the ends of the int range cannot wrap round.
  using Wide = long long;
  const Wide left = std::max({Wide{at.x}, Wide{area_.left}, Wide{clip.left}});
  const Wide top = std::max({Wide{at.y}, Wide{area_.top}, Wide{clip.top}});
  const Wide right = std::min({Wide{at.x} + src.width, Wide{area_.right}, Wide{clip.right}});
  const Wide bottom = std::min({Wide{at.y} + src.height, Wide{area_.bottom}, Wide{clip.bottom}});
  if (right <= left || bottom <= top) return Rect{};
  return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
              static_cast<int>(bottom)};
}

void Canvas::drawImage(Point at, const PixelImage& src, const Rect& clip) {
  const Rect r = target(at, src, clip);
  for (int y = r.top; y < r.bottom; ++y) {
    const Rgb* from = srcRow(src, y - at.y) + (r.left - at.x);
    std::copy(from, from + r.width(), this->at(r.left, y));
  }
}

template <class IsKey>
void Canvas::copyUnless(Point at, const PixelImage& src, const Rect& clip, const IsKey& isKey) {
  const Rect r = target(at, src, clip);
  const int w = r.width();
  for (int y = r.top; y < r.bottom; ++y) {
    const Rgb* from = srcRow(src, y - at.y) + (r.left - at.x);
    Rgb* dst = this->at(r.left, y);
    for (int x = 0; x < w; ++x) {
      if (!isKey(from[x])) dst[x] = from[x];
    }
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
