// The shapes drawn faces are made of: filled and outlined rectangles, and colours blended
// by coverage. Everything is clipped to the image.
#pragma once

#include "toolkit/seam/geometry.h"
#include "toolkit/seam/pixels.h"

namespace tk::drawn {

// over laid on under with coverage 0 (none of it) to 255 (all of it), per channel, rounded.
Rgb blend(Rgb under, Rgb over, unsigned coverage);

void fill(PixelImage& image, const Rect& area, Rgb color);
// A one-pixel outline along the inside of area.
void frame(PixelImage& image, const Rect& area, Rgb color);

}  // namespace tk::drawn
