// Raw pixel images: the common currency of the picture readers, the canvas and the backends.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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
// pixels, row-major, top row first, covering `area` in client coordinates, painted for a
// client of size `client`. The memory is lent by a backend (Backend::lendBand), which is
// why this is a view and not an image.
struct PixelBand {
  Rect area;
  Rgb* pixels = nullptr;
  Size client{};
};

// Which cell of its colour map a display draws each colour with, for a display whose
// pixels index a map (every visual class but TrueColor). The cell of a colour is the sum of
// its three channels' entries; looked up in `cells` (after the shift) when that is not
// empty, else the sum itself. Colours of one cell look the same on that display.
struct ColorCells {
  std::array<std::uint32_t, 256> red{};
  std::array<std::uint32_t, 256> green{};
  std::array<std::uint32_t, 256> blue{};
  int shift = 0;
  std::vector<std::uint32_t> cells;

  [[nodiscard]] std::uint32_t of(Rgb c) const {
    const std::uint32_t sum = red[redOf(c)] + green[greenOf(c)] + blue[blueOf(c)];
    return cells.empty() ? sum : cells[sum >> shift];
  }
};

// How a display tells colours apart. Without cells: by the top bits of each channel it keeps
// (a TrueColor display); two colours that agree in these bits look the same. With cells: by
// the cell of the colour map each one is drawn with.
struct ColorResolution {
  ColorResolution() = default;
  ColorResolution(int red, int green, int blue) : redBits(red), greenBits(green), blueBits(blue) {}
  explicit ColorResolution(std::shared_ptr<const ColorCells> drawnWith)
      : cells(std::move(drawnWith)) {}

  int redBits = 8;
  int greenBits = 8;
  int blueBits = 8;
  std::shared_ptr<const ColorCells> cells;

  [[nodiscard]] Rgb reduce(Rgb c) const {
    auto keep = [](unsigned v, int bits) {
      return bits >= 8 ? v : (v >> (8 - bits)) << (8 - bits);
    };
    return makeRgb(keep(redOf(c), redBits), keep(greenOf(c), greenBits),
                   keep(blueOf(c), blueBits));
  }
  friend bool operator==(const ColorResolution&, const ColorResolution&) = default;
};

}  // namespace tk
