// 0x00RRGGBB pixels to the screen's visual, and up to a window or pixmap.
#pragma once

#include "xlib.h"

#include <memory>
#include <vector>

#include "connection.h"
#include "pixel_format.h"
#include "toolkit/geometry.h"
#include "toolkit/pixels.h"

namespace tk::x11 {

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
