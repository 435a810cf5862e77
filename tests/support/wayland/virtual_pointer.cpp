// The compositor's virtual pointer, held through the test process's own connection.
//
// One device for the compositor's whole life: a headless seat has no pointer
// capability until a device exists, and a device added and removed for each move
// has been seen to crash sway with an X11 window under the pointer.
#include <wayland-client.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "virtual-pointer-unstable-v1-client-protocol.h"
#include "wltest.h"

namespace wltest {

struct VirtualPointer::Objects {
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* manager = nullptr;
  zwlr_virtual_pointer_v1* pointer = nullptr;
};

namespace {

void global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
  auto* o = static_cast<VirtualPointer::Objects*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && o->seat == nullptr) {
    o->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    o->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_virtual_pointer_manager_v1_interface, version < 2 ? version : 2));
  }
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {global, globalRemove};

wl_fixed_t fixed(double v) { return wl_fixed_from_double(v); }

}  // namespace

VirtualPointer::VirtualPointer(const std::filesystem::path& socket, int width, int height)
    : objects_(std::make_unique<Objects>()), width_(width), height_(height) {
  display_ = wl_display_connect(socket.c_str());
  if (display_ == nullptr)
    throw std::runtime_error("virtual pointer: cannot connect to " + socket.string());
  objects_->registry = wl_display_get_registry(display_);
  wl_registry_add_listener(objects_->registry, &registryListener, objects_.get());
  wl_display_roundtrip(display_);
  if (objects_->manager == nullptr || objects_->seat == nullptr) {
    wl_display_disconnect(display_);
    throw std::runtime_error("virtual pointer: the compositor has no seat or no virtual pointers");
  }
  objects_->pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(objects_->manager, objects_->seat);
  commit();
}

VirtualPointer::~VirtualPointer() {
  if (objects_->pointer != nullptr) zwlr_virtual_pointer_v1_destroy(objects_->pointer);
  if (objects_->manager != nullptr) zwlr_virtual_pointer_manager_v1_destroy(objects_->manager);
  if (objects_->seat != nullptr) wl_seat_destroy(objects_->seat);
  if (objects_->registry != nullptr) wl_registry_destroy(objects_->registry);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

void VirtualPointer::commit() {
  if (wl_display_roundtrip(display_) < 0)
    throw std::runtime_error("virtual pointer: lost the compositor");
}

void VirtualPointer::moveTo(double x, double y) {
  // The request takes whole units of the extent: scaling both by 4 keeps quarter pixels.
  constexpr int kSub = 4;
  const auto at = [](double v) { return static_cast<uint32_t>(std::lround(v * kSub)); };
  zwlr_virtual_pointer_v1_motion_absolute(objects_->pointer, ++time_, at(x), at(y),
                                          static_cast<uint32_t>(width_ * kSub),
                                          static_cast<uint32_t>(height_ * kSub));
  zwlr_virtual_pointer_v1_frame(objects_->pointer);
  commit();
}

void VirtualPointer::moveBy(double dx, double dy) {
  zwlr_virtual_pointer_v1_motion(objects_->pointer, ++time_, fixed(dx), fixed(dy));
  zwlr_virtual_pointer_v1_frame(objects_->pointer);
  commit();
}

void VirtualPointer::button(unsigned code, bool pressed) {
  zwlr_virtual_pointer_v1_button(objects_->pointer, ++time_, code,
                                 pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                         : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(objects_->pointer);
  commit();
}

void VirtualPointer::press(unsigned b) { button(b, true); }
void VirtualPointer::release(unsigned b) { button(b, false); }

void VirtualPointer::scroll(double amount) {
  zwlr_virtual_pointer_v1_axis_source(objects_->pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
  zwlr_virtual_pointer_v1_axis_discrete(objects_->pointer, ++time_,
                                        WL_POINTER_AXIS_VERTICAL_SCROLL, fixed(amount),
                                        amount < 0 ? -1 : 1);
  zwlr_virtual_pointer_v1_frame(objects_->pointer);
  commit();
}

bool answers(const std::filesystem::path& socket) {
  wl_display* d = wl_display_connect(socket.c_str());
  if (d == nullptr) return false;
  const bool ok = wl_display_roundtrip(d) >= 0;
  wl_display_disconnect(d);
  return ok;
}

}  // namespace wltest
