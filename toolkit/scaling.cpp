/*
 * Converts layout numbers between densities in integer arithmetic, all of it resting on mulDiv64's
 * rounding. Working in 64 bits lets mulDiv clamp, and scaledRect reject, a result before it is
 * narrowed to int.
 */
#include "scaling.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace tk {

std::int64_t mulDiv64(std::int64_t a, std::int64_t b, std::int64_t c) {
  if (c == 0) return 0;
  // Callers pass layout values (well under 2^31), so the product cannot overflow.
  std::int64_t num = a * b;
  std::int64_t den = c;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // Rounds the magnitude, then restores the sign: 5 * 3 / 2 gives (30 + 2) / 4 = 8, and -5 gives
  // -8.
  std::int64_t q = (std::llabs(num) * 2 + den) / (den * 2);
  return num < 0 ? -q : q;
}

int mulDiv(int a, int b, int c) {
  return static_cast<int>(std::clamp<std::int64_t>(mulDiv64(a, b, c),
                                                   std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

int scaledFontHeight(int storedHeight, int designDensity, int density) {
  // The system's default font is 8 points.
  int systemDefault = -mulDiv(8, density, 72);
  // At density 96 the default is -11, so a stored -11 is kept; at 144 it is -16, so a -11 designed
  // at 96 becomes -17.
  if (systemDefault == storedHeight) return storedHeight;
  return mulDiv(storedHeight, density, designDensity);
}

bool scaledRect(const Rect& r, int m, int d, int limit, Rect& out) {
  // Edges are scaled separately, so rectangles that shared an edge still meet: 1..4 by 3/2 becomes
  // 2..6.
  const std::int64_t edges[] = {mulDiv64(r.left, m, d), mulDiv64(r.top, m, d),
                                mulDiv64(r.right, m, d), mulDiv64(r.bottom, m, d)};
  for (std::int64_t e : edges)
    if (e < -limit || e > limit) return false;
  out = Rect{static_cast<int>(edges[0]), static_cast<int>(edges[1]), static_cast<int>(edges[2]),
             static_cast<int>(edges[3])};
  return true;
}

}  // namespace tk
