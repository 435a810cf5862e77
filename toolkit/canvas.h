// A software canvas: the pixels a form paints into before the backend puts them on screen.
//
// A canvas covers a rectangle of its window, in the window's client coordinates: all of a
// picture when it owns its pixels, or one band of a paint when it draws into memory a
// backend lent. Drawing calls take client coordinates either way, so a control paints the
// same whichever band it lands in.
#pragma once

#include <cstddef>

#include "toolkit/seam/geometry.h"
#include "toolkit/seam/pixels.h"

namespace tk {

class Canvas {
 public:
  // Owns its pixels, all black, covering (0, 0) to size.
  explicit Canvas(Size size);
  // Draws into the band's memory, which must outlive the canvas.
  explicit Canvas(const PixelBand& band);
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  Canvas(Canvas&& other) noexcept;
  Canvas& operator=(Canvas&&) = delete;

  // The part of the window the canvas covers.
  [[nodiscard]] const Rect& area() const { return area_; }
  // The pixels of a canvas that owns them.
  [[nodiscard]] const PixelImage& image() const { return own_; }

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
  void copyUnless(Point at, const PixelImage& src, const Rect& clip, const IsKey& isKey);
  // The pixel at client column area_.left of client row y.
  [[nodiscard]] Rgb* row(int y) {
    return pixels_ + static_cast<std::size_t>(y - area_.top) *
                         static_cast<std::size_t>(area_.width());
  }
  [[nodiscard]] Rgb* at(int x, int y) { return row(y) + (x - area_.left); }

  PixelImage own_;
  Rect area_;
  Rgb* pixels_ = nullptr;
};

}  // namespace tk
