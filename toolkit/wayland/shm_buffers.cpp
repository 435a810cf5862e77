/*
 * Gives a window frames to draw in memory shared with the compositor. A frame runs from begin(),
 * which picks or allocates a buffer and brings it up to date, through copies or painting in place,
 * which collect damage_, to attach(), which hands the buffer over. current_ is set only between
 * those two, and the drawing methods do nothing without it. The slot rules live in slots_, while
 * buffers_ holds the memory under the same indices.
 */
#include "shm_buffers.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "display.h"
#include "toolkit/seam/errors.h"

namespace tk::wayland {

namespace {
// Larger than any output this program meets, small enough that the byte count of a buffer
// fits comfortably in every type it passes through.
constexpr int kMaxSide = 16384;
// weston shows the X byte as alpha: it must be opaque.
constexpr std::uint32_t kOpaque = 0xff000000U;
}  // namespace

// The release listener holds this object's address, so it must not move; buffers_ stores pointers,
// which lets the vector grow freely.
struct ShmBuffers::Buffer {
  ShmBuffers* owner = nullptr;
  std::size_t slot = 0;
  wl_buffer* buffer = nullptr;
  void* data = MAP_FAILED;
  std::size_t bytes = 0;
  int stride = 0;

  // Both checks matter when allocate() throws halfway, with the mapping or the wl_buffer not made
  // yet.
  ~Buffer() {
    if (buffer != nullptr) wl_buffer_destroy(buffer);
    if (data != MAP_FAILED) munmap(data, bytes);
  }
};

ShmBuffers::ShmBuffers(Display& display, std::function<void()> freed)
    : display_(display), freed_(std::move(freed)) {}

// Defined here because destroying buffers_ needs the complete Buffer, which the header only
// declares.
ShmBuffers::~ShmBuffers() = default;

void ShmBuffers::release(void* data, wl_buffer*) {
  auto* b = static_cast<Buffer*>(data);
  ShmBuffers* owner = b->owner;
  owner->slots_.released(b->slot);
  // b may be among the dropped: nothing of it is used past here.
  for (std::size_t slot : owner->slots_.takeDropped()) owner->buffers_[slot].reset();
  // Called last, with the slot already handed back, so that a begin() made from the callback can
  // find it.
  if (owner->freed_) owner->freed_();
}

std::unique_ptr<ShmBuffers::Buffer> ShmBuffers::allocate(std::size_t slot, Size size) {
  if (size.width <= 0 || size.height <= 0 || size.width > kMaxSide || size.height > kMaxSide) {
    throw EOutOfResources("Out of memory for the window's pixels");
  }
  auto b = std::make_unique<Buffer>();
  b->owner = this;
  b->slot = slot;
  b->stride = size.width * 4;
  // At the largest size this is 16384 * 4 * 16384 = 2^30 bytes, which still fits the 32-bit size
  // the pool takes.
  b->bytes = static_cast<std::size_t>(b->stride) * static_cast<std::size_t>(size.height);
  const int fd = memfd_create("hover-buffer", MFD_CLOEXEC);
  // A new memfd is empty: without ftruncate the mapping would have no pages behind it, and
  // touching it would raise SIGBUS.
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(b->bytes)) != 0) {
    if (fd >= 0) close(fd);
    throw EOutOfResources("Out of memory for the window's pixels");
  }
  b->data = mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (b->data == MAP_FAILED) {
    close(fd);
    throw EOutOfResources("Out of memory for the window's pixels");
  }
  wl_shm_pool* pool = wl_shm_create_pool(display_.shm(), fd, static_cast<std::int32_t>(b->bytes));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, size.width, size.height, b->stride,
                                        WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory; neither the pool nor the fd is needed again.
  wl_shm_pool_destroy(pool);
  close(fd);
  // libwayland keeps the pointer to the listener rather than a copy, so it has to be static.
  static const wl_buffer_listener listener{&ShmBuffers::release};
  wl_buffer_add_listener(b->buffer, &listener, b.get());
  return b;
}

std::uint32_t* ShmBuffers::pixels(std::size_t slot) const {
  return static_cast<std::uint32_t*>(buffers_[slot]->data);
}

Size ShmBuffers::size() const {
  return current_ ? slots_.sizeOf(*current_) : Size{};
}

bool ShmBuffers::begin(Size size) {
  // A frame already under way is carried on with, and the size passed is not looked at.
  if (current_) return true;
  const std::optional<BufferSlots::Pick> pick = slots_.acquire(size);
  if (!pick) return false;
  // Dropped slots are emptied before the allocation; done afterwards, this could destroy the new
  // buffer if its slot number were among them.
  for (std::size_t slot : slots_.takeDropped()) buffers_[slot].reset();
  if (pick->fresh) {
    if (buffers_.size() <= pick->slot) buffers_.resize(pick->slot + 1);
    try {
      buffers_[pick->slot] = allocate(pick->slot, size);
    } catch (...) {
      // The slot is given back and current_ is still empty, so after the exception no frame is
      // started.
      slots_.abandon(pick->slot);
      throw;
    }
  }
  current_ = pick->slot;
  damage_ = {};
  // catchUp is the part of the picked buffer that is behind the newest frame. One offset serves
  // both buffers, so they must be of the same size here. The copied pixels do not count as damage,
  // since the surface shows them already.
  const Rect& r = pick->catchUp;
  if (!r.empty() && slots_.newest()) {
    const std::uint32_t* from = pixels(*slots_.newest());
    std::uint32_t* to = pixels(pick->slot);
    for (int y = r.top; y < r.bottom; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
                             static_cast<std::size_t>(r.left);
      std::memcpy(to + at, from + at, static_cast<std::size_t>(r.width()) * 4);
    }
  }
  return true;
}

// `at` is where the image's own origin lands, not the area's corner: an area starting at x 10 with
// at.x 5 is drawn from x 15.
void ShmBuffers::copy(const PixelImage& image, const Rect& area, Point at) {
  const Rect source = area.intersected(Rect::fromSize(0, 0, image.width, image.height));
  if (source.empty()) return;
  const Rgb* first = image.pixels.data() +
                     static_cast<std::size_t>(source.top) * static_cast<std::size_t>(image.width) +
                     static_cast<std::size_t>(source.left);
  copyRows(first, static_cast<std::size_t>(image.width), source.translated(at.x, at.y));
}

void ShmBuffers::copyRows(const Rgb* rows, std::size_t stride, const Rect& area) {
  if (!current_) return;
  const Size size = slots_.sizeOf(*current_);
  const Rect target = area.intersected(Rect::fromSize(0, 0, size.width, size.height));
  if (target.empty()) return;
  std::uint32_t* to = pixels(*current_);
  for (int y = target.top; y < target.bottom; ++y) {
    // Rows and columns cut off by the clipping are skipped in the source too: an area starting at
    // x -3 is read from its fourth pixel on.
    const Rgb* in = rows + static_cast<std::size_t>(y - area.top) * stride +
                    static_cast<std::size_t>(target.left - area.left);
    std::uint32_t* out = to + static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
                         static_cast<std::size_t>(target.left);
    for (int x = 0; x < target.width(); ++x) out[x] = in[x] | kOpaque;
  }
  damage_ = damage_.united(target);
}

Rgb* ShmBuffers::rowsOf(const Rect& area) const {
  if (!current_ || area.empty()) return nullptr;
  const Size size = slots_.sizeOf(*current_);
  // A narrower area would have other pixels between its rows. In a frame 800 wide, full rows from
  // top 10 start at pixel 8000.
  if (area.left != 0 || area.width() != size.width || area.top < 0 || area.bottom > size.height)
    return nullptr;
  return pixels(*current_) +
         static_cast<std::size_t>(area.top) * static_cast<std::size_t>(size.width);
}

void ShmBuffers::paintedInPlace(const Rect& area) {
  Rgb* rows = rowsOf(area);
  if (rows == nullptr) return;
  const std::size_t count =
      static_cast<std::size_t>(area.width()) * static_cast<std::size_t>(area.height());
  // Full rows follow each other without gaps, so one run over the count covers the area.
  for (std::size_t i = 0; i < count; ++i) rows[i] |= kOpaque;
  damage_ = damage_.united(area);
}

void ShmBuffers::attach(wl_surface* surface) {
  if (!current_) return;
  wl_surface_attach(surface, buffers_[*current_]->buffer, 0, 0);
  const Rect d = damage_;
  if (display_.compositorVersion() >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    wl_surface_damage_buffer(surface, d.left, d.top, d.width(), d.height());
  } else {
    // The older request takes surface coordinates, while damage_ is in buffer pixels, so the whole
    // surface is marked instead.
    wl_surface_damage(surface, 0, 0, INT32_MAX, INT32_MAX);
  }
  // The slots learn what changed in this frame, from which a later begin() gets its catchUp.
  // Clearing current_ then stops further drawing into a buffer the compositor may be reading.
  slots_.committed(*current_, d);
  current_.reset();
  damage_ = {};
}

}  // namespace tk::wayland
