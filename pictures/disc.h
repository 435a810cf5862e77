// The two pictures the window shows: a shaded red disc, and the same disc lit.
#pragma once

#include "toolkit/seam/pixels.h"

namespace pictures {

// Both pictures are square, with the disc centred on the pixel (kDiscCentre, kDiscCentre).
inline constexpr int kPictureSize = 103;
inline constexpr int kDiscCentre = 51;

// Whether the pixel at offset (dx, dy) from the centre belongs to the disc.
bool inDisc(int dx, int dy);

// White outside the disc, pure reds inside, the outline darkest.
tk::PixelImage normalPicture();
// The normal picture with brighter reds; every other channel and every white pixel agree.
tk::PixelImage hoverPicture();

}  // namespace pictures
