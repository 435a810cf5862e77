// How the layer's 0x00RRGGBB colours become pixels of the screen's visual.
#pragma once

#include "toolkit/pixels.h"

namespace tk::x11 {

// Where each 8-bit channel goes in a pixel of a TrueColor or DirectColor visual. Derived
// from the visual's masks; a channel with fewer bits keeps its top bits, as Render does.
struct PixelFormat {
  struct Channel {
    int shift = 0;
    int bits = 8;
  };
  Channel red, green, blue;

  static PixelFormat fromMasks(unsigned long red, unsigned long green, unsigned long blue);
  // The layer's 0x00RRGGBB is already the pixel: the usual 24-bit TrueColor visual.
  [[nodiscard]] bool isIdentity() const {
    return red.shift == 16 && red.bits == 8 && green.shift == 8 && green.bits == 8 &&
           blue.shift == 0 && blue.bits == 8;
  }
  [[nodiscard]] unsigned long pixelOf(Rgb c) const {
    return place(redOf(c), red) | place(greenOf(c), green) | place(blueOf(c), blue);
  }
  [[nodiscard]] ColorResolution resolution() const {
    return ColorResolution{red.bits, green.bits, blue.bits};
  }

 private:
  static unsigned long place(unsigned v, Channel ch) {
    const unsigned kept = ch.bits >= 8 ? v << (ch.bits - 8) : v >> (8 - ch.bits);
    return static_cast<unsigned long>(kept) << ch.shift;
  }
};

}  // namespace tk::x11
