// Scaling a layout designed at one density to the screen's.
#pragma once

#include <cstdint>

#include "toolkit/seam/geometry.h"
#include "toolkit/seam/mul_div.h"

namespace tk {

// The font height the layout uses at `density` pixels per inch: the stored height when the
// system's default font height at that density equals the stored one, else the stored
// height scaled from the design density.
int scaledFontHeight(int storedHeight, int designDensity, int density);

// Left and top, right and bottom scaled by m / d; width and height are what is left between.
// Returns false, leaving out untouched, when an edge would leave +-limit.
bool scaledRect(const Rect& r, int m, int d, int limit, Rect& out);

}  // namespace tk
