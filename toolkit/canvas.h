// A software canvas: the pixels a form paints into before the backend puts them on screen.
#pragma once

#include <cstddef>

#include "geometry.h"
#include "pixels.h"

namespace tk {

class Canvas {
 public:
  explicit Canvas(Size size);

  // Keeps the pixels the old and new sizes share; new pixels are black.
  void resize(Size size);
  [[nodiscard]] Size size() const { return Size{image_.width, image_.height}; }
  [[nodiscard]] const PixelImage& image() const { return image_; }

  // Every drawing call is clipped to the canvas and to the rectangle it is given, and may be
  // placed anywhere, partly or wholly outside.
  void fillRect(const Rect& rect, Rgb colour);
  // An opaque copy of src with its top-left at `at`.
  void drawImage(Point at, const PixelImage& src, const Rect& clip);
  // Like drawImage, except that every pixel the display cannot tell from `key`, as `res`
  // resolves colours (by the bits it keeps, or by the colour-map cell it draws with), is left
  // undrawn.
  void drawTransparent(Point at, const PixelImage& src, Rgb key, ColorResolution res,
                       const Rect& clip);

 private:
  // The part of the canvas that src placed at `at` covers within clip.
  [[nodiscard]] Rect target(Point at, const PixelImage& src, const Rect& clip) const;
  // Copies src like drawImage, except the pixels for which isKey holds.
  template <class IsKey>
  void copyUnless(Point at, const PixelImage& src, const Rect& clip, const IsKey& isKey) {
    const Rect r = target(at, src, clip);
    const int w = r.width();
    for (int y = r.top; y < r.bottom; ++y) {
      const Rgb* from = src.pixels.data() +
                        static_cast<std::size_t>(y - at.y) * static_cast<std::size_t>(src.width) +
                        static_cast<std::size_t>(r.left - at.x);
      Rgb* dst = row(y) + r.left;
      for (int x = 0; x < w; ++x) {
        if (!isKey(from[x])) dst[x] = from[x];
      }
    }
  }
  [[nodiscard]] Rgb* row(int y) {
    return image_.pixels.data() +
           static_cast<std::size_t>(y) * static_cast<std::size_t>(image_.width);
  }

  PixelImage image_;
};

}  // namespace tk
