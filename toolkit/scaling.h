// Scaling a layout designed at one density to the screen's.
#pragma once

#include "geometry.h"

namespace tk {

// a * b / c rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c);

// The font height the layout uses at `density` pixels per inch: the stored height when the
// system's default font height at that density equals the stored one, else the stored
// height scaled from the design density.
int scaledFontHeight(int storedHeight, int designDensity, int density);

// Left and top, right and bottom scaled by m / d; width and height are what is left between.
Rect scaledRect(const Rect& r, int m, int d);

}  // namespace tk
