/*
 * Scales font heights and rectangles between densities, each edge of a rectangle on its own.
 */
#include "scaling.h"

#include <cstdint>

namespace tk {

int scaledFontHeight(int storedHeight, int designDensity, int density) {
  // The system's default font is 8 points.
  int systemDefault = -mulDiv(8, density, 72);
  // At density 144 the default is -16, so a stored -16 stays, though a design density of 96 would
  // scale it to -24.
  if (systemDefault == storedHeight) return storedHeight;
  return mulDiv(storedHeight, density, designDensity);
}

bool scaledRect(const Rect& r, int m, int d, int limit, Rect& out) {
  const std::int64_t edges[] = {mulDiv64(r.left, m, d), mulDiv64(r.top, m, d),
                                mulDiv64(r.right, m, d), mulDiv64(r.bottom, m, d)};
  for (std::int64_t e : edges)
    if (e < -limit || e > limit) return false;
  out = Rect{static_cast<int>(edges[0]), static_cast<int>(edges[1]), static_cast<int>(edges[2]),
             static_cast<int>(edges[3])};
  return true;
}

}  // namespace tk
