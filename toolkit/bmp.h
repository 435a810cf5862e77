// Uncompressed BMP files: the storage format of the built-in pictures.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/seam/pixels.h"

namespace tk {

// The largest width or height readBmp accepts. It bounds the pixel store before any of it
// is allocated.
inline constexpr int kMaxBmpDimension = 16384;

// Reads a file with the 14-byte file header and the 40-byte information header, 24 or 32
// bits per pixel without compression, stored bottom-up or top-down. Anything else, and
// every inconsistency between the headers and the data, throws EInvalidGraphic.
PixelImage readBmp(std::span<const std::uint8_t> data);

// A complete 24-bit bottom-up file: pixel data at offset 54, rows padded to four bytes with
// zeros, resolution and colour counts 0. Throws EInvalidGraphic for an empty or inconsistent
// image.
std::vector<std::uint8_t> writeBmp24(const PixelImage& image);

}  // namespace tk
