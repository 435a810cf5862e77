/*
 * Fills an area with one colour band by band, and lends the memory bands are painted in. Each band
 * is borrowed, filled and put before the next is borrowed, so a single reused store can serve a
 * whole fill.
 */
#include "bands.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "backend.h"
#include "errors.h"

namespace tk {

void Backend::fillPixels(WindowId window, const Rect& area, Size client, Rgb colour) {
  forEachBand(area, [&](const Rect& part) {
    const PixelBand band = lendBand(window, part, client);
    std::fill(band.pixels, band.pixels + static_cast<std::size_t>(part.width()) *
                                             static_cast<std::size_t>(part.height()),
              colour);
    putPixels(window, band);
  });
}

PixelBand BandMemory::lend(const Rect& area) {
  if (area.empty() ||
      static_cast<long long>(area.width()) * area.height() > Backend::kMaxBandPixels)
    throw std::invalid_argument("a band must hold between 1 and kMaxBandPixels pixels");
  const auto needed =
      static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height());
  if (pixels_.size() < needed) {
    try {
      // A fresh store: what the smaller one held is not wanted.
      pixels_ = std::vector<Rgb>(needed);
    } catch (const std::bad_alloc&) {
      throw EOutOfResources("Out of memory for the window's pixels");
    }
  }
  // The band only points into pixels_: a later, larger lend replaces the store and leaves this
  // pointer dangling. client stays 0 by 0 here.
  return PixelBand{area, pixels_.data()};
}

}  // namespace tk
