// A minimal PNG encoder: 8-bit RGB, no filtering, deflate "stored" blocks, so that it needs
// no compression library. Good for icons, wasteful for anything large.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/seam/pixels.h"

namespace packaging {

// The PNG file for image: opaque RGB, top row first, as tk::PixelImage holds it.
std::vector<std::uint8_t> encodePng(const tk::PixelImage& image);

}  // namespace packaging
