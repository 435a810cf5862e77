// The program's icon as a Windows icon file: the picture at the sizes the system's shell
// and window frames ask for.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/seam/pixels.h"

namespace pictures {

// The sizes in the file, smallest first: the small and large icons at 96, 120 and 144 dpi
// (16, 24, 32, 48) and the shell's largest view (256).
inline constexpr int kIconFileSizes[] = {16, 24, 32, 48, 256};

// The picture at size x size. Every pixel of the result is the mean of the source pixels it
// covers, each weighted by the area it covers: at whole multiples of the source that is
// plain pixel replication (no new colours), below the source and between multiples it
// blends the pixels of a boundary. Throws std::invalid_argument for an empty picture or
// size.
tk::PixelImage resampledIcon(const tk::PixelImage& picture, int size);

// The icon file: the 32 x 32 picture and its replication to 256 x 256 as 16-colour images
// in the classic display palette (the picture has no other colours), the other sizes as
// 32-bit opaque images. Throws std::invalid_argument when the picture is not 32 x 32 or
// uses a colour outside that palette.
std::vector<std::uint8_t> mainIconFile(const tk::PixelImage& picture);

}  // namespace pictures
