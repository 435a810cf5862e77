/*
 * Gives the pointer its image from the cursor theme. show() stops early when the same image,
 * serial and scale are already up. Otherwise it has loadTheme() get a theme for the window's
 * scale, copies the chosen image onto one surface kept for the purpose, and commits it. The theme
 * owns the image buffers, while the surface belongs to the Cursor and outlives a change of theme.
 */
#include "cursor.h"

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <cstdlib>
#include <string_view>

#include "display.h"

namespace tk::wayland {

namespace {

// XCURSOR_SIZE is the environment's: taken only when it is a size a cursor can have.
int baseSize() {
  const char* value = std::getenv("XCURSOR_SIZE");
  if (value == nullptr) return 24;
  char* end = nullptr;
  const long size = std::strtol(value, &end, 10);
  // The whole string must be a number from 8 to 256: "32" gives 32, while "", "32px", "7" and
  // "300" give 24. strtol() clamps an overflowing number to the limits of long, which the range
  // test refuses too.
  return end != value && *end == '\0' && size >= 8 && size <= 256 ? static_cast<int>(size) : 24;
}

}  // namespace

const char* cursorNameFor(FramePart part) {
  switch (part) {
    case FramePart::Top: return "top_side";
    case FramePart::Bottom: return "bottom_side";
    case FramePart::Left: return "left_side";
    case FramePart::Right: return "right_side";
    case FramePart::TopLeft: return "top_left_corner";
    case FramePart::TopRight: return "top_right_corner";
    case FramePart::BottomLeft: return "bottom_left_corner";
    case FramePart::BottomRight: return "bottom_right_corner";
    default: return "left_ptr";
  }
}

Cursor::~Cursor() {
  if (surface_ != nullptr) wl_surface_destroy(surface_);
  if (theme_ != nullptr) wl_cursor_theme_destroy(theme_);
}

// Loaded at the first entry, not at start: a window that never sees the pointer costs
// nothing.
bool Cursor::loadTheme(int scale) {
  // One theme is held at a time, so windows of different scales make it reload as the pointer
  // moves between them.
  if (theme_ != nullptr && themeScale_ == scale) return true;
  if (theme_ != nullptr) wl_cursor_theme_destroy(theme_);
  const char* name = std::getenv("XCURSOR_THEME");
  // The theme is loaded at the size in buffer pixels: 24 at scale 2 loads 48. A null name asks
  // libwayland-cursor for its default theme.
  theme_ = wl_cursor_theme_load(name != nullptr && *name != '\0' ? name : nullptr,
                                baseSize() * scale, display_.shm());
  themeScale_ = scale;
  if (surface_ == nullptr && theme_ != nullptr) {
    surface_ = wl_compositor_create_surface(display_.compositor());
  }
  return theme_ != nullptr && surface_ != nullptr;
}

void Cursor::show(wl_pointer* pointer, std::uint32_t serial, const char* name, int scale) {
  // The serial counts as well as the name, because a set_cursor request belongs to one entry of
  // the pointer.
  if (pointer == nullptr || (serial == shownSerial_ && shown_ == name && themeScale_ == scale)) {
    return;
  }
  if (!loadTheme(scale)) return;
  wl_cursor* cursor = wl_cursor_theme_get_cursor(theme_, name);
  if (cursor == nullptr) cursor = wl_cursor_theme_get_cursor(theme_, "left_ptr");
  if (cursor == nullptr || cursor->image_count == 0) return;
  wl_cursor_image* image = cursor->images[0];
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (buffer == nullptr) return;
  const auto s = static_cast<std::int32_t>(scale);
  // The hotspot is sent in surface coordinates but the theme gives it in image pixels: 18 at scale
  // 2 becomes 9.
  wl_pointer_set_cursor(pointer, serial, surface_, static_cast<std::int32_t>(image->hotspot_x) / s,
                        static_cast<std::int32_t>(image->hotspot_y) / s);
  if (wl_surface_get_version(surface_) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) {
    wl_surface_set_buffer_scale(surface_, s);
  }
  wl_surface_attach(surface_, buffer, 0, 0);
  wl_surface_damage(surface_, 0, 0, static_cast<std::int32_t>(image->width),
                    static_cast<std::int32_t>(image->height));
  wl_surface_commit(surface_);
  // Recorded only once the image is committed, so a call that returned early above is tried again
  // next time. It is the name asked for, even when the arrow stood in for it.
  shown_ = name;
  shownSerial_ = serial;
}

}  // namespace tk::wayland
