#include "pointer_rules.h"

namespace tk::wayland {

MouseButton mouseButtonOf(std::uint32_t code) {
  switch (code) {
    case kButtonLeft: return MouseButton::Left;
    case kButtonRight: return MouseButton::Right;
    case kButtonMiddle: return MouseButton::Middle;
    default: return MouseButton::None;
  }
}

std::optional<Event> PointerRules::move(WindowId window, Point pos, bool overClient) const {
  // A right or middle press held outside the client reports no moves.
  const bool capturing = (held_ & ssLeft) != 0 && heldIn_ == window;
  if (!overClient && !capturing) return std::nullopt;
  Event e;
  e.kind = Event::Kind::PointerMove;
  e.window = window;
  e.pos = pos;
  e.shift = held_;
  return e;
}

std::optional<Event> PointerRules::button(WindowId window, MouseButton which, bool down,
                                          Point pos, bool overClient) {
  const ShiftState flag = shiftFlagOf(which);
  if (flag == 0) return std::nullopt;
  Event e;
  e.window = window;
  e.button = which;
  e.pos = pos;
  if (down) {
    if (!overClient) return std::nullopt;  // the frame's: a move, a resize, a button
    held_ |= flag;
    heldIn_ = window;
    e.kind = Event::Kind::ButtonDown;
    e.shift = held_;
    return e;
  }
  // A release ends what its press began wherever the pointer is; one whose press was never
  // reported is not ours to tell.
  if ((held_ & flag) == 0 || heldIn_ != window) return std::nullopt;
  held_ &= ~flag;
  e.kind = Event::Kind::ButtonUp;
  e.shift = held_;
  return e;
}

std::optional<Event> PointerRules::leave(WindowId window) {
  if (held_ == 0 || heldIn_ != window) return std::nullopt;
  // One event ends all held buttons, and their later releases then return nothing.
  held_ = 0;
  Event e;
  e.kind = Event::Kind::PointerGrabLost;
  e.window = window;
  return e;
}

void PointerRules::reset() {
  held_ = 0;
  heldIn_ = 0;
}

}  // namespace tk::wayland
