// A window's shared-memory buffers: XRGB8888 in memfd files, drawn by the program and held
// by the compositor between attach and release (the rules are buffer_slots.h's).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "buffer_slots.h"
#include <cstddef>

#include "toolkit/seam/geometry.h"
#include "toolkit/seam/pixels.h"

struct wl_buffer;
struct wl_surface;

namespace tk::wayland {

class Display;

class ShmBuffers {
 public:
  // freed is called, from the connection's listeners, when the compositor releases a buffer.
  ShmBuffers(Display& display, std::function<void()> freed);
  ~ShmBuffers();
  ShmBuffers(const ShmBuffers&) = delete;
  ShmBuffers& operator=(const ShmBuffers&) = delete;

  // Starts a frame of `size` (buffer pixels) holding everything the last frame showed, if
  // none is started. False when the compositor holds every buffer: nothing waits for it
  // here, the frame is drawn again once freed is called. Throws EOutOfResources when the
  // memory is refused.
  bool begin(Size size);
  [[nodiscard]] bool started() const { return current_.has_value(); }
  [[nodiscard]] Size size() const;
  // Copies area of image, placed with its top-left at `at`, into the started frame.
  void copy(const PixelImage& image, const Rect& area, Point at);
  // Copies rows of pixels (stride apart) that cover `area` of the frame, clipped to it.
  void copyRows(const Rgb* rows, std::size_t stride, const Rect& area);
  // The started frame's own memory for area when area is whole rows of it, so that its
  // pixels lie one after another as a band's do; nullptr otherwise.
  [[nodiscard]] Rgb* rowsOf(const Rect& area) const;
  // area, painted in place through rowsOf, made opaque and added to the damage.
  void paintedInPlace(const Rect& area);
  // Attaches the started frame to the surface with the damage collected since begin().
  // The caller commits.
  void attach(wl_surface* surface);
  [[nodiscard]] const Rect& damage() const { return damage_; }

 private:
  struct Buffer;
  static void release(void* data, wl_buffer* buffer);
  std::unique_ptr<Buffer> allocate(std::size_t slot, Size size);
  std::uint32_t* pixels(std::size_t slot) const;

  Display& display_;
  std::function<void()> freed_;
  BufferSlots slots_;
  std::vector<std::unique_ptr<Buffer>> buffers_;  // by slot
  std::optional<std::size_t> current_;
  Rect damage_;
};

}  // namespace tk::wayland
