// 0x00RRGGBB pixels to the screen's visual, and up to a window or pixmap.
#pragma once

#include "xlib.h"

#include <memory>
#include <vector>

#include "connection.h"
#include "toolkit/geometry.h"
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

// Converts and uploads with one XImage that is kept and only ever grows, so painting does
// not allocate once the largest area has been seen. Requests are queued, not synced.
class PixelUploader {
 public:
  explicit PixelUploader(const Connection& c);
  ~PixelUploader();
  PixelUploader(const PixelUploader&) = delete;
  PixelUploader& operator=(const PixelUploader&) = delete;

  [[nodiscard]] const PixelFormat& format() const { return format_; }
  // Puts area of image (clipped to the image) at the same place in target, which has the
  // screen's default depth.
  void put(Drawable target, const PixelImage& image, const Rect& area);
  // A pixmap of the default depth holding all of image; the caller frees it.
  Pixmap makePixmap(const PixelImage& image);

 private:
  void reserve(int width, int height);
  void convert(const PixelImage& image, const Rect& area);

  const Connection& c_;
  PixelFormat format_;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
  std::vector<char> data_;
};

}  // namespace tk::x11
