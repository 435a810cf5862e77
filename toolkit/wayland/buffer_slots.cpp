/*
 * Chooses a slot for the next frame and tracks what the other slots have missed. The cycle is
 * acquire, drawing, committed and later released; acquire does not mark its pick as taken, so a
 * second acquire before committed can return the same slot. Indices stay stable because slots_
 * never shrinks, and dropped ones queue up until takeDropped.
 */
#include "buffer_slots.h"

namespace tk::wayland {

void BufferSlots::drop(std::size_t slot) {
  slots_[slot] = Slot{};
  // acquire can reuse this index in the same call, so drops have to be taken before a new buffer
  // is stored under it.
  dropped_.push_back(slot);
  if (newest_ == slot) newest_.reset();
}

std::size_t BufferSlots::live() const {
  std::size_t n = 0;
  for (const Slot& s : slots_) n += s.used ? 1 : 0;
  return n;
}

std::optional<BufferSlots::Pick> BufferSlots::acquire(Size size) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (!s.used || s.size == size) continue;
    // A frame of another size never catches up from this one; it goes once it is free.
    if (s.held) {
      s.dropWhenReleased = true;
    } else {
      drop(i);
    }
  }
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (!s.used || s.held || s.dropWhenReleased) continue;
    const auto area = [](const Rect& r) {
      return static_cast<long long>(r.width()) * r.height();
    };
    // The smallest missed area means the least copying: 10 by 10 beats 5 by 30. On a tie the lower
    // index stays.
    if (!best || area(s.missed) < area(slots_[*best].missed)) best = i;
  }
  if (best) {
    Slot& s = slots_[*best];
    Pick pick{*best, false, s.missed};
    // The debt passes to the caller, which must copy the area, as the slot no longer records it.
    s.missed = {};
    return pick;
  }
  // Held slots of an old size count too, so a frame after a resize may have to wait for a release.
  if (live() >= kMaxSlots) return std::nullopt;
  std::size_t index = 0;
  while (index < slots_.size() && slots_[index].used) ++index;
  if (index == slots_.size()) slots_.emplace_back();
  slots_[index] = Slot{true, false, false, size, {}};
  // A new buffer holds nothing: all of the newest frame is copied in, if it has this size.
  Rect all;
  if (newest_ && slots_[*newest_].size == size) all = Rect::fromSize(0, 0, size.width, size.height);
  return Pick{index, true, all};
}

void BufferSlots::committed(std::size_t slot, const Rect& damage) {
  Slot& target = slots_.at(slot);
  target.held = true;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (i != slot && s.used && s.size == target.size) s.missed = s.missed.united(damage);
  }
  newest_ = slot;
}

void BufferSlots::released(std::size_t slot) {
  if (slot >= slots_.size() || !slots_[slot].used) return;
  Slot& s = slots_[slot];
  s.held = false;
  if (s.dropWhenReleased) drop(slot);
}

void BufferSlots::abandon(std::size_t slot) {
  // Bypasses drop, so the index is not queued for destruction: there is no buffer to destroy.
  if (slot < slots_.size()) slots_[slot] = Slot{};
}

std::vector<std::size_t> BufferSlots::takeDropped() {
  std::vector<std::size_t> out;
  out.swap(dropped_);
  return out;
}

}  // namespace tk::wayland
