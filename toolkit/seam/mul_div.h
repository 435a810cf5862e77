// The one rounding rule of every scaled size, shared by the layer's layout and the
// backends that lay out their own frames and boxes at a density: a backend and the layer
// must round alike, or a frame and the client it holds disagree by a pixel.
#pragma once

#include <cstdint>

namespace tk {

// a * b / c rounded to the nearest integer, halves away from zero; 0 when c is 0.
std::int64_t mulDiv64(std::int64_t a, std::int64_t b, std::int64_t c);
// The same, for results known to fit an int; others are clamped to its range.
int mulDiv(int a, int b, int c);

}  // namespace tk
