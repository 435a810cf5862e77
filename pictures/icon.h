// The program's icon, MAINICON.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/seam/pixels.h"

namespace pictures {

inline constexpr int kIconSize = 32;

// A red ball with a black outline and a soft shadow on white, in the sixteen classic
// display colours only, so that it looks the same at any colour depth.
tk::PixelImage mainIcon();
// mainIcon() as a 24-bit BMP file.
std::vector<std::uint8_t> mainIconBmp();

}  // namespace pictures
