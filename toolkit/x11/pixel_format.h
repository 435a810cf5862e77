// How the layer's 0x00RRGGBB colours become pixels of the screen's visual, whatever its
// class.
//
// TrueColor pixels are the channels' top bits at the places the visual's masks give; that
// costs no request. Every other class draws through the default colour map: DirectColor
// through a ramp of read-only cells in each channel's map, PseudoColor and GrayScale
// through a small colour cube and grey ramp (or a grey ramp) of read-only cells, and the
// static classes through the cells their map holds. A colour then goes to the nearest cell
// had, and the layer learns which colours share a cell (ColorResolution::cells), so that
// the key colour is compared as the display shows it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "connection.h"
#include "toolkit/seam/pixels.h"

namespace tk::x11 {

// What the server says of a visual, as the format needs it.
struct VisualInfo {
  // Xlib's names for the classes are macros, hence the spellings.
  enum class Class { StaticGrey, GreyScale, StaticColour, PseudoColour, TrueColour, DirectColour };
  Class visualClass = Class::TrueColour;
  int depth = 24;
  unsigned long redMask = 0xff0000;
  unsigned long greenMask = 0x00ff00;
  unsigned long blueMask = 0x0000ff;
  int mapEntries = 256;
};

// A cell of the colour map: its pixel and the colour the display shows for it.
struct MapCell {
  unsigned long pixel = 0;
  Rgb shown = 0;
};

// The default colour map, as the format asks it for cells.
struct ColourMap {
  // A read-only cell as near to the colour as the map can give; nullopt when it is full.
  std::function<std::optional<MapCell>(Rgb)> allocate;
  // The colours the given cells show.
  std::function<std::vector<MapCell>(std::span<const unsigned long>)> query;
  // Black and white, which every default colour map holds.
  unsigned long blackPixel = 0;
  unsigned long whitePixel = 1;
};

class PixelFormat {
 public:
  // The format of a visual. Cells are asked of the map only for classes other than
  // TrueColor. Throws EWindowSystemError when the visual cannot be drawn on.
  static PixelFormat forVisual(const VisualInfo& visual, const ColourMap& map);
  // The format of the screen's default visual, with cells of its default colour map.
  static PixelFormat forScreen(const Connection& c);

  // The layer's 0x00RRGGBB is already the pixel: the usual 24-bit TrueColor visual.
  [[nodiscard]] bool isIdentity() const {
    return cells_ == nullptr && red_.shift == 16 && red_.bits == 8 && green_.shift == 8 &&
           green_.bits == 8 && blue_.shift == 0 && blue_.bits == 8;
  }
  [[nodiscard]] unsigned long pixelOf(Rgb c) const {
    if (cells_ != nullptr) return cells_->of(c);
    return place(redOf(c), red_) | place(greenOf(c), green_) | place(blueOf(c), blue_);
  }
  [[nodiscard]] ColorResolution resolution() const;
  // How many different cells the format draws with; 0 on TrueColor.
  [[nodiscard]] std::size_t cellCount() const { return cellCount_; }

 private:
  struct Channel {
    int shift = 0;
    int bits = 8;
  };

  // A channel narrower than 8 bits keeps its top bits, as Render does; a wider one repeats
  // them, so that white is the largest pixel value.
  static unsigned long place(unsigned v, Channel ch) {
    const unsigned kept = ch.bits >= 8 ? (v << (ch.bits - 8)) | (v >> (16 - ch.bits))
                                       : v >> (8 - ch.bits);
    return static_cast<unsigned long>(kept) << ch.shift;
  }

  Channel red_, green_, blue_;
  std::shared_ptr<const ColorCells> cells_;
  std::size_t cellCount_ = 0;
};

}  // namespace tk::x11
