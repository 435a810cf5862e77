// Bands: how the layer cuts a paint into pieces of bounded size, and the memory for them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "backend.h"
#include "pixels.h"

namespace tk {

// Calls each(band) for the bands area is painted in, top to bottom: whole rows where they
// fit, so that a band is one stretch of memory a backend can put as it is; a row wider
// than a band is cut into pieces.
template <class Each>
void forEachBand(const Rect& area, Each&& each) {
  if (area.empty()) return;
  const int width = std::min(area.width(), Backend::kMaxBandPixels);
  const int rows = Backend::kMaxBandPixels / width;
  for (int top = area.top; top < area.bottom; top += rows) {
    const int bottom = std::min(area.bottom, top + rows);
    for (int left = area.left; left < area.right; left += width)
      each(Rect{left, top, std::min(area.right, left + width), bottom});
  }
}

// Fills the band with its area of image, whose (0, 0) is the band's coordinates' origin.
inline void copyToBand(const PixelImage& image, const PixelBand& band) {
  const Rect& a = band.area;
  Rgb* to = band.pixels;
  for (int y = a.top; y < a.bottom; ++y) {
    const Rgb* from = image.pixels.data() +
                      static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                      static_cast<std::size_t>(a.left);
    to = std::copy(from, from + a.width(), to);
  }
}

// Band memory for a backend whose upload reads ordinary memory: one store, grown to the
// largest band lent so far (at most a band's bound) and kept, so that painting soon
// allocates nothing and never anything in proportion to the window.
class BandMemory {
 public:
  // The band for area (see Backend::lendBand). Throws EOutOfResources when the store cannot
  // be had, std::invalid_argument for an area no band may cover.
  PixelBand lend(const Rect& area);

 private:
  std::vector<Rgb> pixels_;
};

}  // namespace tk
