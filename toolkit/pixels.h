// Raw pixel images: the common currency of the picture readers, the canvas and the backends.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry.h"

namespace tk {

// 0x00RRGGBB. The top byte is always zero: there is no alpha anywhere in the layer.
using Rgb = std::uint32_t;

constexpr Rgb makeRgb(unsigned r, unsigned g, unsigned b) {
  return (Rgb{r & 0xffU} << 16) | (Rgb{g & 0xffU} << 8) | Rgb{b & 0xffU};
}
constexpr unsigned redOf(Rgb c) { return (c >> 16) & 0xffU; }
constexpr unsigned greenOf(Rgb c) { return (c >> 8) & 0xffU; }
constexpr unsigned blueOf(Rgb c) { return c & 0xffU; }

// Row-major, top row first, width * height pixels.
struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;

  [[nodiscard]] Rgb at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  Rgb& at(int x, int y) {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  friend bool operator==(const PixelImage&, const PixelImage&) = default;
};

// A band of a window's pixels on its way to the screen: area.width() * area.height()
// pixels, row-major, top row first, covering `area` in client coordinates. The memory is
// lent by a backend (Backend::lendBand), which is why this is a view and not an image.
struct PixelBand {
  Rect area;
  Rgb* pixels = nullptr;
};

// How many bits of each channel a display keeps. Two colours that agree in these bits look
// the same on that display.
struct ColorResolution {
  int redBits = 8;
  int greenBits = 8;
  int blueBits = 8;

  [[nodiscard]] constexpr Rgb reduce(Rgb c) const {
    auto keep = [](unsigned v, int bits) {
      return bits >= 8 ? v : (v >> (8 - bits)) << (8 - bits);
    };
    return makeRgb(keep(redOf(c), redBits), keep(greenOf(c), greenBits),
                   keep(blueOf(c), blueBits));
  }
  friend bool operator==(const ColorResolution&, const ColorResolution&) = default;
};

}  // namespace tk
