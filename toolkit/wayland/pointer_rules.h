// The platform's pointer rules on top of Wayland's: which moves and buttons of a window's
// client area become the layer's events.
//
// Wayland's implicit grab keeps sending moves outside the surface while any button is
// held; the layer's capture belongs to the left button alone, so outside the client area
// only moves during a left press that began in it are reported. `enter` carries a position
// and counts as a move; `leave` reports nothing (the hover flag stays as it was), unless a
// button of ours was still held, which means the compositor took the grab away.
#pragma once

#include <cstdint>
#include <optional>

#include "toolkit/seam/backend.h"

namespace tk::wayland {

// evdev button codes (linux/input-event-codes.h), as wl_pointer.button carries them.
constexpr std::uint32_t kButtonLeft = 0x110;
constexpr std::uint32_t kButtonRight = 0x111;
constexpr std::uint32_t kButtonMiddle = 0x112;

MouseButton mouseButtonOf(std::uint32_t evdevCode);

class PointerRules {
 public:
  // The pointer at `pos` (client coordinates, buffer pixels); overClient says whether that
  // is over the client area rather than the frame or outside.
  std::optional<Event> move(WindowId window, Point pos, bool overClient) const;
  std::optional<Event> button(WindowId window, MouseButton which, bool down, Point pos,
                              bool overClient);
  std::optional<Event> leave(WindowId window);
  // Forgets held buttons, as when a modal box takes over.
  void reset();
  [[nodiscard]] ShiftState held() const { return held_; }

 private:
  ShiftState held_ = 0;  // buttons whose press was reported and whose release was not
  WindowId heldIn_ = 0;
};

}  // namespace tk::wayland
