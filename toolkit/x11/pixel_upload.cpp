#include "pixel_upload.h"

#include <algorithm>
#include <new>
#include <bit>
#include <cstring>

#include "toolkit/backend.h"
#include "toolkit/errors.h"

namespace tk::x11 {

namespace {

PixelFormat::Channel channelOf(unsigned long mask) {
  if (mask == 0) return {0, 0};
  return {std::countr_zero(mask), std::popcount(mask)};
}

constexpr bool kHostIsLsbFirst = std::endian::native == std::endian::little;

}  // namespace

PixelFormat PixelFormat::fromMasks(unsigned long red, unsigned long green, unsigned long blue) {
  return PixelFormat{channelOf(red), channelOf(green), channelOf(blue)};
}

PixelUploader::PixelUploader(const Connection& c)
    : c_(c),
      format_(PixelFormat::fromMasks(c.visual()->red_mask, c.visual()->green_mask,
                                     c.visual()->blue_mask)) {
  // The pixmap formats came with the connection's set-up: no round trip.
  int count = 0;
  if (XPixmapFormatValues* formats = XListPixmapFormats(c.display(), &count)) {
    for (int i = 0; i < count; ++i) {
      if (formats[i].depth == c.depth()) {
        bitsPerPixel_ = formats[i].bits_per_pixel;
        scanlinePad_ = formats[i].scanline_pad;
      }
    }
    XFree(formats);
  }
  direct_ = format_.isIdentity() && bitsPerPixel_ == 32;
  XGCValues values{};
  values.graphics_exposures = False;
  gc_ = XCreateGC(c.display(), c.root(), GCGraphicsExposures, &values);
}

PixelUploader::~PixelUploader() { XFreeGC(c_.display(), gc_); }

void PixelUploader::reserve() {
  if (!upload_.empty()) return;
  // A row of the widest band at the deepest format, padded, fits in this too.
  const std::size_t bytes = static_cast<std::size_t>(Backend::kMaxBandPixels) * sizeof(Rgb) +
                            static_cast<std::size_t>(scanlinePad_ / 8);
  try {
    std::vector<Rgb> painted(direct_ ? 0 : static_cast<std::size_t>(Backend::kMaxBandPixels));
    upload_.resize(bytes);
    painted_.swap(painted);
  } catch (const std::bad_alloc&) {
    upload_.clear();
    throw EOutOfResources("Out of memory for an image of the screen");
  }
}

PixelBand PixelUploader::lend(const Rect& area) {
  reserve();
  Rgb* pixels = direct_ ? reinterpret_cast<Rgb*>(upload_.data()) : painted_.data();
  return PixelBand{area, pixels};
}

void PixelUploader::convert(const PixelBand& band, XImage* image) const {
  const int w = band.area.width();
  const auto stride = static_cast<std::size_t>(image->bytes_per_line);
  for (int y = 0; y < band.area.height(); ++y) {
    const Rgb* src = band.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    char* row = image->data + static_cast<std::size_t>(y) * stride;
    switch (image->bits_per_pixel) {
      case 32:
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
        for (int x = 0; x < w; ++x) XPutPixel(image, x, y, format_.pixelOf(src[x]));
        break;
    }
  }
}

void PixelUploader::put(Drawable target, const PixelBand& band) {
  const Rect& r = band.area;
  if (r.empty() || band.pixels == nullptr) return;
  const auto width = static_cast<std::size_t>(r.width());
  const auto pad = static_cast<std::size_t>(scanlinePad_);
  // A description of the memory, not a copy of it: made afresh for each band.
  XImage image{};
  image.width = r.width();
  image.height = r.height();
  image.format = ZPixmap;
  image.data = upload_.data();
  // Pixels are written as native integers; Xlib swaps on upload if the server differs.
  image.byte_order = kHostIsLsbFirst ? LSBFirst : MSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = image.byte_order;
  image.bitmap_pad = scanlinePad_;
  image.depth = c_.depth();
  image.bytes_per_line = static_cast<int>(
      (width * static_cast<std::size_t>(bitsPerPixel_) + pad - 1) / pad * (pad / 8));
  image.bits_per_pixel = bitsPerPixel_;
  image.red_mask = c_.visual()->red_mask;
  image.green_mask = c_.visual()->green_mask;
  image.blue_mask = c_.visual()->blue_mask;
  if (XInitImage(&image) == 0) throw EWindowSystemError("the screen's image format is not usable");
  if (!direct_) convert(band, &image);
  XPutImage(c_.display(), target, gc_, &image, 0, 0, r.left, r.top,
            static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
}

Pixmap PixelUploader::makePixmap(const PixelImage& image) {
  const Pixmap pixmap =
      XCreatePixmap(c_.display(), c_.root(), static_cast<unsigned>(std::max(image.width, 1)),
                    static_cast<unsigned>(std::max(image.height, 1)),
                    static_cast<unsigned>(c_.depth()));
  if (image.width <= 0 || image.height <= 0) return pixmap;
  // Through the same bands as a window's paint.
  const int bandWidth = std::min(image.width, Backend::kMaxBandPixels);
  const int bandRows = Backend::kMaxBandPixels / bandWidth;
  for (int top = 0; top < image.height; top += bandRows) {
    for (int left = 0; left < image.width; left += bandWidth) {
      const Rect part{left, top, std::min(image.width, left + bandWidth),
                      std::min(image.height, top + bandRows)};
      const PixelBand band = lend(part);
      Rgb* to = band.pixels;
      for (int y = part.top; y < part.bottom; ++y) {
        const Rgb* from = &image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                        static_cast<std::size_t>(left)];
        to = std::copy(from, from + part.width(), to);
      }
      put(pixmap, band);
    }
  }
  return pixmap;
}

}  // namespace tk::x11
