#include "scaling.h"

#include <cstdint>
#include <cstdlib>

namespace tk {

int mulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  std::int64_t num = static_cast<std::int64_t>(a) * b;
  std::int64_t den = c;
  if (den < 0) {
    num = -num;
    den = -den;
  }
  std::int64_t q = (std::llabs(num) * 2 + den) / (den * 2);
  return static_cast<int>(num < 0 ? -q : q);
}

int scaledFontHeight(int storedHeight, int designDensity, int density) {
  // The system's default font is 8 points.
  int systemDefault = -mulDiv(8, density, 72);
  if (systemDefault == storedHeight) return storedHeight;
  return mulDiv(storedHeight, density, designDensity);
}

Rect scaledRect(const Rect& r, int m, int d) {
  return Rect{mulDiv(r.left, m, d), mulDiv(r.top, m, d), mulDiv(r.right, m, d),
              mulDiv(r.bottom, m, d)};
}

}  // namespace tk
