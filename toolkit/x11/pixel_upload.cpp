#include "pixel_upload.h"

#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "toolkit/seam/backend.h"
#include "toolkit/seam/bands.h"
#include "toolkit/seam/errors.h"

namespace tk::x11 {

namespace {

constexpr bool kHostIsLsbFirst = std::endian::native == std::endian::little;

}  // namespace

// A segment shared with the server, cut into slots of one band each. The server reads a
// slot when it gets to the request that names it, so a slot is painted again only once the
// server has answered that request: its completion event says so, and usually has arrived
// by the time the ring comes round.
class PixelUploader::Shared {
 public:
  static constexpr int kSlots = 4;
  static constexpr int kPatienceMs = 1000;
  static constexpr std::size_t kSlotBytes =
      static_cast<std::size_t>(Backend::kMaxBandPixels) * sizeof(Rgb) + 64;

  // Null when the server cannot or will not share.
  static std::unique_ptr<Shared> attach(const Connection& c) {
    Display* d = c.display();
    if (ImageByteOrder(d) != (kHostIsLsbFirst ? LSBFirst : MSBFirst)) return nullptr;
    if (XShmQueryExtension(d) == False) return nullptr;
    const int id = shmget(IPC_PRIVATE, kSlots * kSlotBytes, IPC_CREAT | 0600);
    if (id < 0) return nullptr;
    void* at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return nullptr;
    }
    auto shared = std::unique_ptr<Shared>(new Shared(c));
    shared->info_.shmid = id;
    shared->info_.shmaddr = static_cast<char*>(at);
    shared->info_.readOnly = False;
    bool refused = false;
    {
      // A server on another machine, or in another namespace, refuses the segment.
      ErrorTrap trap(d);
      XShmAttach(d, &shared->info_);
      refused = trap.failed();
    }
    // Marked for removal at once: it goes when both sides let go, however we end.
    shmctl(id, IPC_RMID, nullptr);
    if (refused) {
      shmdt(at);
      shared->info_.shmaddr = nullptr;
      return nullptr;
    }
    shared->attached_ = true;
    shared->completion_ = XShmGetEventBase(d) + ShmCompletion;
    return shared;
  }

  ~Shared() {
    if (attached_) XShmDetach(c_.display(), &info_);
    if (info_.shmaddr != nullptr) shmdt(info_.shmaddr);
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  // The next slot, once the server is done with what it last held.
  int take() {
    next_ = (next_ + 1) % kSlots;
    const unsigned long wanted = serials_[static_cast<std::size_t>(next_)];
    Display* d = c_.display();
    // Whatever the server sends after it has done that request, its completion or an error
    // if it failed, moves Xlib's count of what the server has done past it. Completions
    // taken here are ones the loop need not look at; the check also sends what is queued.
    while (wanted != 0 && LastKnownRequestProcessed(d) < wanted) {
      XEvent e;
      if (XCheckTypedEvent(d, completion_, &e) == True) continue;
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      if (poll(&p, 1, kPatienceMs) <= 0) {
        // Nothing for that long (or poll failed): a round trip settles it.
        XSync(d, False);
        break;
      }
    }
    serials_[static_cast<std::size_t>(next_)] = 0;
    return next_;
  }
  [[nodiscard]] char* slot(int i) const {
    return info_.shmaddr + static_cast<std::size_t>(i) * kSlotBytes;
  }
  void put(int i, Drawable target, GC gc, XImage& image, const Rect& r) {
    image.obdata = reinterpret_cast<char*>(&info_);
    serials_[static_cast<std::size_t>(i)] = NextRequest(c_.display());
    XShmPutImage(c_.display(), target, gc, &image, 0, 0, r.left, r.top,
                 static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()), True);
    // Sent at once, so that the server copies this band while the next one is painted.
    XFlush(c_.display());
  }

 private:
  explicit Shared(const Connection& c) : c_(c) {}

  const Connection& c_;
  XShmSegmentInfo info_{};
  bool attached_ = false;
  int completion_ = 0;
  int next_ = kSlots - 1;
  std::array<unsigned long, kSlots> serials_{};  // of the put that last used each slot
};

PixelUploader::PixelUploader(const Connection& c)
    : c_(c),
      format_(PixelFormat::forScreen(c)) {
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

PixelUploader::~PixelUploader() {
  shared_.reset();
  XFreeGC(c_.display(), gc_);
}

bool PixelUploader::share() {
  if (shared_ != nullptr) return true;
  if (shareRefused_) return false;
  shared_ = Shared::attach(c_);
  shareRefused_ = shared_ == nullptr;
  return shared_ != nullptr;
}

void PixelUploader::reserve() {
  if (upload_ != nullptr) return;
  // A row of the widest band at the deepest format, padded, fits in this too.
  const std::size_t bytes = static_cast<std::size_t>(Backend::kMaxBandPixels) * sizeof(Rgb) +
                            static_cast<std::size_t>(scanlinePad_ / 8);
  upload_.reset(new (std::nothrow) char[bytes]);
  if (upload_ == nullptr) throw EOutOfResources("Out of memory for an image of the screen");
}

PixelBand PixelUploader::lend(const Rect& area, bool large) {
  lentSlot_ = -1;
  if (large && share()) {
    lentSlot_ = shared_->take();
    if (direct_) return PixelBand{area, reinterpret_cast<Rgb*>(shared_->slot(lentSlot_))};
  }
  if (!direct_ && painted_.empty()) {
    try {
      painted_.resize(static_cast<std::size_t>(Backend::kMaxBandPixels));
    } catch (const std::bad_alloc&) {
      throw EOutOfResources("Out of memory for an image of the screen");
    }
  }
  if (lentSlot_ < 0) reserve();
  return PixelBand{area, direct_ ? reinterpret_cast<Rgb*>(upload_.get()) : painted_.data()};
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
    // The padding at a row's end travels too; it should not be whatever the memory held.
    const auto used = (static_cast<std::size_t>(w) * static_cast<std::size_t>(image->bits_per_pixel) + 7) / 8;
    if (used < stride) std::memset(row + used, 0, stride - used);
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
  const int slot = lentSlot_;
  lentSlot_ = -1;
  image.data = slot >= 0 ? shared_->slot(slot) : upload_.get();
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
  if (slot >= 0) {
    shared_->put(slot, target, gc_, image, r);
    return;
  }
  XPutImage(c_.display(), target, gc_, &image, 0, 0, r.left, r.top,
            static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
}

void PixelUploader::fill(Drawable target, const Rect& area, Rgb colour) {
  if (area.empty()) return;
  // The pixel the conversion gives a band, so that filled and uploaded pixels match.
  XSetForeground(c_.display(), gc_, format_.pixelOf(colour));
  XFillRectangle(c_.display(), target, gc_, area.left, area.top,
                 static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()));
}

Pixmap PixelUploader::makePixmap(const PixelImage& image) {
  const Pixmap pixmap =
      XCreatePixmap(c_.display(), c_.root(), static_cast<unsigned>(std::max(image.width, 1)),
                    static_cast<unsigned>(std::max(image.height, 1)),
                    static_cast<unsigned>(c_.depth()));
  if (image.width <= 0 || image.height <= 0) return pixmap;
  // Through the same bands as a window's paint.
  forEachBand(Rect::fromSize(0, 0, image.width, image.height), [&](const Rect& part) {
    const PixelBand band = lend(part);
    copyToBand(image, band);
    put(pixmap, band);
  });
  return pixmap;
}

}  // namespace tk::x11
