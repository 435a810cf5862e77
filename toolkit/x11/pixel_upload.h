// 0x00RRGGBB pixels to the screen's visual, and up to a window or pixmap.
#pragma once

#include "xlib.h"

#include <memory>
#include <vector>

#include "connection.h"
#include "pixel_format.h"
#include "toolkit/seam/backend.h"
#include "toolkit/seam/geometry.h"
#include "toolkit/seam/pixels.h"

namespace tk::x11 {

// Lends the layer the memory its bands are painted into and uploads them. On the usual
// visual, where the layer's 0x00RRGGBB already is the pixel, the band is painted straight
// into the memory the upload reads; on any other a band is painted into a store of its own
// and converted on the way. The memory is the largest band's, had once: painting holds the
// same whatever the window's size. Requests are queued, not synced.
//
// Bands of large windows go through a segment of memory shared with the server (MIT-SHM)
// when it offers one: the server reads the pixels where they were painted, and a band
// travels by name instead of through the socket. Setting that up takes round trips, so a
// window of the designed size never asks for it.
class PixelUploader {
 public:
  explicit PixelUploader(const Connection& c);
  ~PixelUploader();
  PixelUploader(const PixelUploader&) = delete;
  PixelUploader& operator=(const PixelUploader&) = delete;

  // A window of more pixels than this has its bands go through shared memory.
  static constexpr long kSharedFromPixels = 4L * Backend::kMaxBandPixels;

  [[nodiscard]] const PixelFormat& format() const { return format_; }
  // See Backend::lendBand; `large` for a band of a window of more than kSharedFromPixels.
  // Throws EOutOfResources when the memory cannot be had.
  PixelBand lend(const Rect& area, bool large = false);
  // Puts the band last lent at its area of target, which has the screen's default depth.
  void put(Drawable target, const PixelBand& band);
  // Has the server fill area of target with colour's pixel: what a band of that colour
  // would show, with nothing painted or sent but the rectangle.
  void fill(Drawable target, const Rect& area, Rgb colour);
  // A pixmap of the default depth holding all of image; the caller frees it.
  Pixmap makePixmap(const PixelImage& image);
  // Whether bands now go through shared memory (for tests).
  [[nodiscard]] bool sharing() const { return shared_ != nullptr; }

 private:
  class Shared;
  void reserve();
  // Shared memory from now on, if the server agrees; once refused, never asked again.
  bool share();
  // The band's pixels, from the layer's form into the visual's, into image's memory.
  void convert(const PixelBand& band, XImage* image) const;

  const Connection& c_;
  PixelFormat format_;
  int bitsPerPixel_ = 32;  // of the server's images at the screen's depth
  int scanlinePad_ = 32;
  bool direct_ = false;    // the band is painted where the upload reads it
  GC gc_ = nullptr;
  std::vector<Rgb> painted_;  // where bands are painted when they need converting
  // What XPutImage reads. Not zeroed: every band is painted whole before it is put.
  std::unique_ptr<char[]> upload_;
  std::unique_ptr<Shared> shared_;
  bool shareRefused_ = false;
  int lentSlot_ = -1;  // the shared slot of the band lent last, or -1
};

}  // namespace tk::x11
