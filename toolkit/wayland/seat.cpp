/*
 * Listens to the seat and passes pointer and keyboard events to the sink as SeatInput reports.
 * capabilities() creates and destroys the two devices as the compositor offers or withdraws them.
 * Enter and leave events maintain a focus surface for each device, and a motion, button or key
 * without focus is dropped. The last position and enter serial are kept, because later button
 * reports and cursor changes need them.
 */
#include "seat.h"

#include <unistd.h>
#include <wayland-client.h>

#include "display.h"

namespace tk::wayland {

namespace {

// Empty handlers stand in for events without a use here, since libwayland aborts when an event
// arrives for a null listener entry.
void seatName(void*, wl_seat*, const char*) {}
void pointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void pointerFrame(void*, wl_pointer*) {}
void pointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void pointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void pointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

// The keymap is never read, but its file descriptor is ours to close.
void keyboardKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
  // Each keymap event brings a new descriptor, so skipping this would leak one per layout change.
  if (fd >= 0) close(fd);
}
void keyboardModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                       std::uint32_t, std::uint32_t) {}
void keyboardRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

}  // namespace

Seat::Seat(Display& display, SeatSink& sink) : display_(display), sink_(sink), cursor_(display) {
  seat_ = display.seat();
  if (seat_ == nullptr) return;  // no seat (weston headless): nothing to listen to
  // Static because libwayland stores the pointer to the table and does not copy it.
  static const wl_seat_listener listener{&Seat::capabilities, seatName};
  wl_seat_add_listener(seat_, &listener, this);
}

// seat_ came from the Display and is not destroyed here.
Seat::~Seat() {
  if (pointer_ != nullptr) wl_pointer_destroy(pointer_);
  if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
}

// May come again at any time. Each device bit is compared with the object already held, so a
// repeated announcement neither creates a second pointer nor adds a second listener.
void Seat::capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
  auto* self = static_cast<Seat*>(data);
  const bool pointer = (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
  const bool keyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (pointer && self->pointer_ == nullptr) {
    static const wl_pointer_listener listener{
        &Seat::pointerEnter, &Seat::pointerLeave, &Seat::pointerMotion,
        &Seat::pointerButtonEvent, pointerAxis, pointerFrame, pointerAxisSource,
        pointerAxisStop, pointerAxisDiscrete, nullptr};
    self->pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(self->pointer_, &listener, self);
  } else if (!pointer && self->pointer_ != nullptr) {
    wl_pointer_destroy(self->pointer_);
    self->pointer_ = nullptr;
    // A destroyed pointer delivers no leave, so the focus has to be cleared by hand.
    self->pointerFocus_ = nullptr;
  }
  if (keyboard && self->keyboard_ == nullptr) {
    static const wl_keyboard_listener listener{
        keyboardKeymap, &Seat::keyboardEnter, &Seat::keyboardLeave, &Seat::keyboardKey,
        keyboardModifiers, keyboardRepeat};
    self->keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(self->keyboard_, &listener, self);
  } else if (!keyboard && self->keyboard_ != nullptr) {
    wl_keyboard_destroy(self->keyboard_);
    self->keyboard_ = nullptr;
    self->keyboardFocus_ = nullptr;
  }
}

void Seat::pointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* s,
                        std::int32_t x, std::int32_t y) {
  auto* self = static_cast<Seat*>(data);
  self->pointerFocus_ = s;
  // wl_pointer.set_cursor is honoured only with the serial of the latest enter. The image is
  // undefined after each enter, so what the cursor remembers is dropped too.
  self->enterSerial_ = serial;
  self->cursor_.forget();
  self->x_ = wl_fixed_to_double(x);
  self->y_ = wl_fixed_to_double(y);
  // enter carries a position: it is a move like any other.
  if (s != nullptr) self->sink_.seatInput({SeatInput::Kind::Pointer, s, self->x_, self->y_});
}

void Seat::pointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* s) {
  auto* self = static_cast<Seat*>(data);
  self->pointerFocus_ = nullptr;
  // libwayland hands over null for a surface the program has already destroyed.
  if (s != nullptr) self->sink_.seatInput({SeatInput::Kind::PointerLeft, s});
}

void Seat::pointerMotion(void* data, wl_pointer*, std::uint32_t, std::int32_t x, std::int32_t y) {
  auto* self = static_cast<Seat*>(data);
  self->x_ = wl_fixed_to_double(x);
  self->y_ = wl_fixed_to_double(y);
  if (self->pointerFocus_ != nullptr) {
    self->sink_.seatInput({SeatInput::Kind::Pointer, self->pointerFocus_, self->x_, self->y_});
  }
}

void Seat::pointerButtonEvent(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t time,
                              std::uint32_t button, std::uint32_t state) {
  auto* self = static_cast<Seat*>(data);
  if (self->pointerFocus_ == nullptr) return;
  // wl_pointer.button carries no position, so the one from the last enter or motion goes with it.
  self->sink_.seatInput({SeatInput::Kind::Button, self->pointerFocus_, self->x_, self->y_, button,
                         state == WL_POINTER_BUTTON_STATE_PRESSED, serial, time});
}

// The array of keys already down is ignored: a Return held while the focus arrives is not reported
// as a press.
void Seat::keyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* s, wl_array*) {
  static_cast<Seat*>(data)->keyboardFocus_ = s;
}

void Seat::keyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
  static_cast<Seat*>(data)->keyboardFocus_ = nullptr;
}

void Seat::keyboardKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t,
                       std::uint32_t key, std::uint32_t state) {
  auto* self = static_cast<Seat*>(data);
  if (self->keyboardFocus_ == nullptr) return;
  self->sink_.seatInput({SeatInput::Kind::Key, self->keyboardFocus_, 0, 0, key,
                         state == WL_KEYBOARD_KEY_STATE_PRESSED});
}

}  // namespace tk::wayland
