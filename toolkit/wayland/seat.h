// The seat's pointer and keyboard, reduced to what the backend routes: where the pointer is
// and on which surface, its buttons with their serials, and the keys' evdev codes, each
// report handed to one sink as it comes.
//
// No keymap is read: the only keys the program acts on (Return, keypad Enter, Escape and
// space in a box) have fixed evdev codes whatever the layout.
#pragma once

#include <cstdint>

#include "cursor.h"

struct wl_seat;
struct wl_pointer;
struct wl_keyboard;
struct wl_surface;
struct wl_array;

namespace tk::wayland {

class Display;

// evdev key codes (linux/input-event-codes.h).
constexpr std::uint32_t kKeyEscape = 1;
constexpr std::uint32_t kKeyEnter = 28;
constexpr std::uint32_t kKeySpace = 57;
constexpr std::uint32_t kKeyKeypadEnter = 96;

// One report of the seat's, for the surface that has the pointer's or the keyboard's focus.
struct SeatInput {
  enum class Kind : std::uint8_t {
    Pointer,      // enter or motion: x, y in the surface's logical pixels
    PointerLeft,
    Button,       // code (evdev), down, serial, timeMs; x, y where the pointer is
    Key,          // code (evdev), down
  };
  Kind kind = Kind::Pointer;
  wl_surface* surface = nullptr;
  double x = 0;
  double y = 0;
  std::uint32_t code = 0;
  bool down = false;
  std::uint32_t serial = 0;
  std::uint32_t timeMs = 0;
};

class SeatSink {
 public:
  virtual void seatInput(const SeatInput& input) = 0;

 protected:
  ~SeatSink() = default;
};

class Seat {
 public:
  Seat(Display& display, SeatSink& sink);
  ~Seat();
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;

  [[nodiscard]] wl_seat* seat() const { return seat_; }
  // The pointer's image while it is over the surface it entered last.
  void showCursor(const char* name, int scale) {
    cursor_.show(pointer_, enterSerial_, name, scale);
  }

 private:
  static void capabilities(void* data, wl_seat* seat, std::uint32_t caps);
  static void pointerEnter(void* data, wl_pointer* p, std::uint32_t serial, wl_surface* s,
                           std::int32_t x, std::int32_t y);
  static void pointerLeave(void* data, wl_pointer* p, std::uint32_t serial, wl_surface* s);
  static void pointerMotion(void* data, wl_pointer* p, std::uint32_t time, std::int32_t x,
                            std::int32_t y);
  static void pointerButtonEvent(void* data, wl_pointer* p, std::uint32_t serial,
                                 std::uint32_t time, std::uint32_t button, std::uint32_t state);
  static void keyboardEnter(void* data, wl_keyboard* k, std::uint32_t serial, wl_surface* s,
                            wl_array* keys);
  static void keyboardLeave(void* data, wl_keyboard* k, std::uint32_t serial, wl_surface* s);
  static void keyboardKey(void* data, wl_keyboard* k, std::uint32_t serial, std::uint32_t time,
                          std::uint32_t key, std::uint32_t state);

  Display& display_;
  SeatSink& sink_;
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_surface* pointerFocus_ = nullptr;
  wl_surface* keyboardFocus_ = nullptr;
  double x_ = 0;
  double y_ = 0;
  std::uint32_t enterSerial_ = 0;
  Cursor cursor_;
};

}  // namespace tk::wayland
