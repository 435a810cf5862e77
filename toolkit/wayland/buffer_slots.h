// Which shared-memory buffer a window may draw into next, and what it must catch up on.
//
// A buffer attached to a surface belongs to the compositor until it sends wl_buffer.release;
// drawing into it before then tears what is on screen. So a window keeps a few buffers, and
// each remembers the area that later frames changed while it was away, which is copied
// from the newest frame before the next drawing goes on top. Pure bookkeeping: the memory
// itself is in shm_buffers.*.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "toolkit/seam/geometry.h"

namespace tk::wayland {

class BufferSlots {
 public:
  // More than this many held at once means the compositor keeps buffers it no longer
  // shows; a frame then waits for a release rather than growing the pool without end.
  static constexpr std::size_t kMaxSlots = 4;

  struct Pick {
    std::size_t slot = 0;
    bool fresh = false;  // a new slot: nothing in it but what catchUp brings
    Rect catchUp;        // what to copy from the newest frame before drawing (may be empty)
  };

  // The slot to draw the next frame of `size` into: a free one of that size (the one that
  // missed least), else a new slot while there is room; nullopt when every slot is held.
  // Free slots of another size are dropped first; held ones go when they are released.
  std::optional<Pick> acquire(Size size);
  // The frame drawn into `slot` was attached with `damage`: the compositor holds it now,
  // and every other slot of the same size has missed that area.
  void committed(std::size_t slot, const Rect& damage);
  // wl_buffer.release for the slot's buffer.
  void released(std::size_t slot);
  // A new slot whose buffer could not be made: as if acquire had never given it.
  void abandon(std::size_t slot);

  // Slots that the pool dropped since the last call: their buffers can be destroyed now.
  std::vector<std::size_t> takeDropped();
  // The slot whose content is what the compositor shows last, if any.
  [[nodiscard]] std::optional<std::size_t> newest() const { return newest_; }
  [[nodiscard]] bool held(std::size_t slot) const { return slots_.at(slot).held; }
  [[nodiscard]] std::size_t live() const;
  [[nodiscard]] Size sizeOf(std::size_t slot) const { return slots_.at(slot).size; }

 private:
  struct Slot {
    bool used = false;  // a buffer exists for this index
    bool held = false;
    bool dropWhenReleased = false;
    Size size;
    Rect missed;
  };
  void drop(std::size_t slot);

  std::vector<Slot> slots_;
  std::vector<std::size_t> dropped_;
  std::optional<std::size_t> newest_;
};

}  // namespace tk::wayland
