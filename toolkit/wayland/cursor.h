// The pointer's image over the program's windows: the theme's arrow, and its resize arrows
// over the edges of the program's own frame. Without it the compositor leaves whatever
// image the pointer had before it came in (a move's hand, another client's caret).
#pragma once

#include <cstdint>
#include <string>

#include "decoration.h"

struct wl_pointer;
struct wl_surface;
struct wl_cursor_theme;

namespace tk::wayland {

class Display;

class Cursor {
 public:
  explicit Cursor(Display& display) : display_(display) {}
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // Shows the named image (the cursor theme's names) for the pointer that entered with
  // serial, drawn for a window of the given scale. Nothing is sent when it shows already.
  void show(wl_pointer* pointer, std::uint32_t serial, const char* name, int scale);
  // The pointer entered anew: the compositor forgot what it showed.
  void forget() { shown_.clear(); }

 private:
  bool loadTheme(int scale);

  Display& display_;
  wl_cursor_theme* theme_ = nullptr;
  int themeScale_ = 0;
  wl_surface* surface_ = nullptr;
  std::string shown_;
  std::uint32_t shownSerial_ = 0;
};

// The theme's name for the image over a part of the frame ("left_ptr" over the rest).
const char* cursorNameFor(FramePart part);

}  // namespace tk::wayland
