#include "icon_file.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace pictures {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The sixteen colours every display can show, in the order of the system's 4-bit palette.
constexpr std::array<tk::Rgb, 16> kClassicPalette = {
    tk::makeRgb(0, 0, 0),       tk::makeRgb(128, 0, 0),     tk::makeRgb(0, 128, 0),
    tk::makeRgb(128, 128, 0),   tk::makeRgb(0, 0, 128),     tk::makeRgb(128, 0, 128),
    tk::makeRgb(0, 128, 128),   tk::makeRgb(192, 192, 192), tk::makeRgb(128, 128, 128),
    tk::makeRgb(255, 0, 0),     tk::makeRgb(0, 255, 0),     tk::makeRgb(255, 255, 0),
    tk::makeRgb(0, 0, 255),     tk::makeRgb(255, 0, 255),   tk::makeRgb(0, 255, 255),
    tk::makeRgb(255, 255, 255),
};

void put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xffU));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xffU));
}

void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xffffU);
  put16(out, v >> 16);
}

std::size_t rowBytes(int width, int bitsPerPixel) {
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel) + 31) / 32 * 4;
}

// An icon image: the information header with twice the height (colour rows, then the
// mask's), the palette, the colour rows bottom-up, and an all-clear mask, as the picture
// is opaque.
Bytes iconImage(const tk::PixelImage& picture, int bitsPerPixel) {
  const int w = picture.width;
  const int h = picture.height;
  const std::size_t colorRow = rowBytes(w, bitsPerPixel);
  const std::size_t maskRow = rowBytes(w, 1);
  Bytes out;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(w));
  put32(out, static_cast<std::uint32_t>(2 * h));
  put16(out, 1);
  put16(out, static_cast<unsigned>(bitsPerPixel));
  put32(out, 0);  // no compression
  put32(out, static_cast<std::uint32_t>((colorRow + maskRow) * static_cast<std::size_t>(h)));
  for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution, colours used and important
  if (bitsPerPixel == 4) {
    for (const tk::Rgb c : kClassicPalette) {
      out.insert(out.end(), {static_cast<std::uint8_t>(tk::blueOf(c)),
                             static_cast<std::uint8_t>(tk::greenOf(c)),
                             static_cast<std::uint8_t>(tk::redOf(c)), 0});
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    Bytes row(colorRow, 0);
    for (int x = 0; x < w; ++x) {
      const tk::Rgb c = picture.at(x, y);
      if (bitsPerPixel == 4) {
        const auto* cell = std::find(kClassicPalette.begin(), kClassicPalette.end(), c);
        if (cell == kClassicPalette.end())
          throw std::invalid_argument("icon colour outside the 16-colour palette");
        const auto index = static_cast<std::uint8_t>(cell - kClassicPalette.begin());
        const auto nibble = (x % 2 == 0) ? static_cast<std::uint8_t>(index << 4) : index;
        row[static_cast<std::size_t>(x / 2)] |= nibble;
      } else {
        const auto at = static_cast<std::size_t>(x) * 4;
        row[at] = static_cast<std::uint8_t>(tk::blueOf(c));
        row[at + 1] = static_cast<std::uint8_t>(tk::greenOf(c));
        row[at + 2] = static_cast<std::uint8_t>(tk::redOf(c));
        row[at + 3] = 0xff;
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  out.insert(out.end(), maskRow * static_cast<std::size_t>(h), 0);
  return out;
}

}  // namespace

tk::PixelImage resampledIcon(const tk::PixelImage& picture, int size) {
  const int sw = picture.width;
  const int sh = picture.height;
  if (sw <= 0 || sh <= 0 || size <= 0 ||
      picture.pixels.size() != static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh))
    throw std::invalid_argument("no picture to resample");
  // In units of 1 / (size * source) of a source pixel, so that every boundary is a whole
  // number: target pixel t covers [t * sw, (t + 1) * sw) along x, source pixel s covers
  // [s * size, (s + 1) * size).
  tk::PixelImage out;
  out.width = size;
  out.height = size;
  out.pixels.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
  for (int ty = 0; ty < size; ++ty) {
    for (int tx = 0; tx < size; ++tx) {
      std::uint64_t sum[3] = {0, 0, 0};
      std::uint64_t total = 0;
      const int x0 = tx * sw, x1 = (tx + 1) * sw, y0 = ty * sh, y1 = (ty + 1) * sh;
      for (int sy = y0 / size; sy * size < y1; ++sy) {
        const int cy = std::min(y1, (sy + 1) * size) - std::max(y0, sy * size);
        for (int sx = x0 / size; sx * size < x1; ++sx) {
          const int cx = std::min(x1, (sx + 1) * size) - std::max(x0, sx * size);
          const auto weight = static_cast<std::uint64_t>(cx) * static_cast<std::uint64_t>(cy);
          const tk::Rgb c = picture.at(sx, sy);
          sum[0] += weight * tk::redOf(c);
          sum[1] += weight * tk::greenOf(c);
          sum[2] += weight * tk::blueOf(c);
          total += weight;
        }
      }
      auto mean = [&](std::uint64_t s) { return static_cast<unsigned>((s + total / 2) / total); };
      out.at(tx, ty) = tk::makeRgb(mean(sum[0]), mean(sum[1]), mean(sum[2]));
    }
  }
  return out;
}

std::vector<std::uint8_t> mainIconFile(const tk::PixelImage& picture) {
  if (picture.width != 32 || picture.height != 32)
    throw std::invalid_argument("the icon must be 32 x 32");
  std::vector<Bytes> images;
  std::vector<int> bits;
  for (const int size : kIconFileSizes) {
    // Replicated, the picture keeps its sixteen colours and a quarter of the bytes.
    const bool classic = size % 32 == 0;
    bits.push_back(classic ? 4 : 32);
    images.push_back(iconImage(size == 32 ? picture : resampledIcon(picture, size), bits.back()));
  }
  Bytes out;
  put16(out, 0);
  put16(out, 1);  // an icon, not a cursor
  put16(out, static_cast<unsigned>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = kIconFileSizes[i];
    out.push_back(static_cast<std::uint8_t>(size & 0xff));  // 256 is written as 0
    out.push_back(static_cast<std::uint8_t>(size & 0xff));
    out.push_back(bits[i] == 4 ? 16 : 0);  // colours in the palette
    out.push_back(0);
    put16(out, 1);  // planes
    put16(out, static_cast<unsigned>(bits[i]));
    put32(out, static_cast<std::uint32_t>(images[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace pictures
