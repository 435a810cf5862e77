/*
 * Scales integers by a ratio, rounding in 64 bits before mulDiv narrows the result to int.
 */
#include "mul_div.h"

#include <algorithm>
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
  // Adding half the divisor, with both sides doubled to stay integral, rounds halves up: 7 * 1 / 2
  // gives (14 + 2) / 4 = 4, and -7 gives -4.
  std::int64_t q = (std::llabs(num) * 2 + den) / (den * 2);
  return num < 0 ? -q : q;
}

int mulDiv(int a, int b, int c) {
  return static_cast<int>(std::clamp<std::int64_t>(mulDiv64(a, b, c),
                                                   std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

}  // namespace tk
