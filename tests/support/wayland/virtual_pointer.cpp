// The compositor's virtual pointer, held through the test process's own connection.
//
// One device for the compositor's whole life: a headless seat has no pointer
// capability until a device exists, and a device added and removed for each move
// has been seen to crash sway with an X11 window under the pointer.
#include <wayland-client.h>

#include <cmath>

#include "seat_connection.h"
#include "virtual-pointer-unstable-v1-client-protocol.h"
#include "wltest.h"

namespace wltest {

struct VirtualPointer::Objects {
  SeatConnection connection;
  zwlr_virtual_pointer_v1* pointer = nullptr;
};

VirtualPointer::VirtualPointer(const std::filesystem::path& socket, int width, int height)
    : objects_(new Objects{{socket, zwlr_virtual_pointer_manager_v1_interface, 2, "virtual pointer"}}),
      width_(width),
      height_(height) {
  objects_->pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(
      objects_->connection.manager<zwlr_virtual_pointer_manager_v1>(),
      objects_->connection.seat());
  objects_->connection.roundtrip();
}

VirtualPointer::~VirtualPointer() { zwlr_virtual_pointer_v1_destroy(objects_->pointer); }

void VirtualPointer::moveTo(double x, double y) {
  // The request takes whole units of the extent: scaling both by 4 keeps quarter pixels.
  constexpr int kSub = 4;
  const auto at = [](double v) { return static_cast<uint32_t>(std::lround(v * kSub)); };
  zwlr_virtual_pointer_v1_motion_absolute(objects_->pointer, ++time_, at(x), at(y),
                                          static_cast<uint32_t>(width_ * kSub),
                                          static_cast<uint32_t>(height_ * kSub));
  zwlr_virtual_pointer_v1_frame(objects_->pointer);
  objects_->connection.roundtrip();
}

void VirtualPointer::moveBy(double dx, double dy) {
  zwlr_virtual_pointer_v1_motion(objects_->pointer, ++time_, wl_fixed_from_double(dx),
                                 wl_fixed_from_double(dy));
  zwlr_virtual_pointer_v1_frame(objects_->pointer);
  objects_->connection.roundtrip();
}

void VirtualPointer::button(unsigned code, bool pressed) {
  zwlr_virtual_pointer_v1_button(objects_->pointer, ++time_, code,
                                 pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                         : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(objects_->pointer);
  objects_->connection.roundtrip();
}

void VirtualPointer::press(unsigned b) { button(b, true); }
void VirtualPointer::release(unsigned b) { button(b, false); }

bool answers(const std::filesystem::path& socket) {
  wl_display* d = wl_display_connect(socket.c_str());
  if (d == nullptr) return false;
  const bool ok = wl_display_roundtrip(d) >= 0;
  wl_display_disconnect(d);
  return ok;
}

}  // namespace wltest
