/*
 * Checks a requested area and points it at one shared store, so bands lent one after another use
 * the same pixels.
 */
#include "bands.h"

#include <new>
#include <stdexcept>

#include "backend.h"
#include "errors.h"

namespace tk {

PixelBand BandMemory::lend(const Rect& area) {
  // Widened before multiplying, so large sides cannot overflow int.
  if (area.empty() ||
      static_cast<long long>(area.width()) * area.height() > Backend::kMaxBandPixels)
    throw std::invalid_argument("a band must hold between 1 and kMaxBandPixels pixels");
  if (pixels_.empty()) {
    try {
      pixels_.resize(Backend::kMaxBandPixels);
    } catch (const std::bad_alloc&) {
      throw EOutOfResources("Out of memory for the window's pixels");
    }
  }
  return PixelBand{area, pixels_.data()};
}

}  // namespace tk
