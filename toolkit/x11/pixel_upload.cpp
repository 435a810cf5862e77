#include "pixel_upload.h"

#include <algorithm>
#include <new>
#include <bit>
#include <cstring>

#include "toolkit/errors.h"

namespace tk::x11 {

namespace {

constexpr bool kHostIsLsbFirst = std::endian::native == std::endian::little;

}  // namespace

PixelUploader::PixelUploader(const Connection& c)
    : c_(c),
      format_(PixelFormat::forScreen(c)) {
  XGCValues values{};
  values.graphics_exposures = False;
  gc_ = XCreateGC(c.display(), c.root(), GCGraphicsExposures, &values);
}

PixelUploader::~PixelUploader() {
  if (image_ != nullptr) {
    image_->data = nullptr;  // data_ owns the bytes
    XDestroyImage(image_);
  }
  XFreeGC(c_.display(), gc_);
}

void PixelUploader::reserve(int width, int height) {
  if (image_ != nullptr && image_->width >= width && image_->height >= height) return;
  if (image_ != nullptr) {
    width = std::max(width, image_->width);
    height = std::max(height, image_->height);
  }
  // Everything new is had before anything old is let go: a refusal leaves the uploader as
  // it was, image and buffer agreeing.
  XImage* next = XCreateImage(c_.display(), c_.visual(), static_cast<unsigned>(c_.depth()),
                              ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), 32, 0);
  if (next == nullptr) throw EOutOfResources("cannot create an image for the screen");
  // Pixels are written as native integers; Xlib swaps on upload if the server differs.
  next->byte_order = kHostIsLsbFirst ? LSBFirst : MSBFirst;
  XInitImage(next);
  std::vector<char> buffer;
  try {
    buffer.assign(static_cast<std::size_t>(next->bytes_per_line) * static_cast<std::size_t>(height),
                  0);
  } catch (const std::bad_alloc&) {
    XDestroyImage(next);
    throw EOutOfResources("Out of memory for an image of the screen");
  }
  if (image_ != nullptr) {
    image_->data = nullptr;  // the buffer is ours, not Xlib's to free
    XDestroyImage(image_);
  }
  image_ = next;
  data_.swap(buffer);
  image_->data = data_.data();
}

void PixelUploader::convert(const PixelImage& image, const Rect& area) {
  const int w = area.width();
  const auto stride = static_cast<std::size_t>(image_->bytes_per_line);
  for (int y = 0; y < area.height(); ++y) {
    const Rgb* src = image.pixels.data() +
                     static_cast<std::size_t>(area.top + y) * static_cast<std::size_t>(image.width) +
                     static_cast<std::size_t>(area.left);
    char* row = data_.data() + static_cast<std::size_t>(y) * stride;
    switch (image_->bits_per_pixel) {
      case 32:
        if (format_.isIdentity()) {
          std::memcpy(row, src, static_cast<std::size_t>(w) * sizeof(Rgb));
          break;
        }
        for (int x = 0; x < w; ++x) {
          const auto p = static_cast<std::uint32_t>(format_.pixelOf(src[x]));
          std::memcpy(row + 4 * x, &p, 4);
        }
        break;
      case 16:
        for (int x = 0; x < w; ++x) {
          const auto p = static_cast<std::uint16_t>(format_.pixelOf(src[x]));
          std::memcpy(row + 2 * x, &p, 2);
        }
        break;
      default:
        for (int x = 0; x < w; ++x) XPutPixel(image_, x, y, format_.pixelOf(src[x]));
        break;
    }
  }
}

void PixelUploader::put(Drawable target, const PixelImage& image, const Rect& area) {
  const Rect r = area.intersected(Rect::fromSize(0, 0, image.width, image.height));
  if (r.empty()) return;
  reserve(r.width(), r.height());
  convert(image, r);
  XPutImage(c_.display(), target, gc_, image_, 0, 0, r.left, r.top,
            static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
}

Pixmap PixelUploader::makePixmap(const PixelImage& image) {
  const Pixmap pixmap =
      XCreatePixmap(c_.display(), c_.root(), static_cast<unsigned>(std::max(image.width, 1)),
                    static_cast<unsigned>(std::max(image.height, 1)),
                    static_cast<unsigned>(c_.depth()));
  put(pixmap, image, Rect::fromSize(0, 0, image.width, image.height));
  return pixmap;
}

}  // namespace tk::x11
