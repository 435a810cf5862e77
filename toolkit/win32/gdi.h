// GDI objects the backend owns, and moving the layer's pixels onto the screen.
#pragma once

#include <memory>
#include <type_traits>

#include "toolkit/seam/geometry.h"
#include "toolkit/seam/pixels.h"
#include "win32.h"

namespace tk::win32 {

struct IconDeleter {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// An opaque icon of the picture's size; null when the system refuses one.
IconHandle makeIcon(const PixelImage& picture);

// The icon the shell shows for the program's file (its first icon group), drawn from the
// group's image that suits size x size best; null when the file has none.
IconHandle fileIcon(HINSTANCE instance, int size);

// Draws the band at its area of dc (client coordinates, which are the device context's).
void putBand(HDC dc, const PixelBand& band);

// The screen's device context for the span of a scope.
class ScreenDC {
 public:
  ScreenDC() : dc_(GetDC(nullptr)) {}
  ~ScreenDC() {
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  ScreenDC(const ScreenDC&) = delete;
  ScreenDC& operator=(const ScreenDC&) = delete;
  [[nodiscard]] HDC get() const { return dc_; }

 private:
  HDC dc_;
};

}  // namespace tk::win32
