// Band memory for a backend whose upload reads ordinary memory: one store the size of the
// largest band, had at the first paint and kept, so that painting allocates nothing after
// it and nothing in proportion to the window.
#pragma once

#include <vector>

#include "pixels.h"

namespace tk {

class BandMemory {
 public:
  // The band for area (see Backend::lendBand). Throws EOutOfResources when the store cannot
  // be had, std::invalid_argument for an area no band may cover.
  PixelBand lend(const Rect& area);

 private:
  std::vector<Rgb> pixels_;
};

}  // namespace tk
