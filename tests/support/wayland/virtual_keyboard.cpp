// The compositor's virtual keyboard, held through the test process's own connection, with
// the common US keymap: the program reads the keys' codes, which no layout changes.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wltest.h"

namespace wltest {

struct VirtualKeyboard::Objects {
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* manager = nullptr;
  zwp_virtual_keyboard_v1* keyboard = nullptr;
};

namespace {

constexpr const char* kKeymap =
    "xkb_keymap {\n"
    "  xkb_keycodes { include \"evdev+aliases(qwerty)\" };\n"
    "  xkb_types { include \"complete\" };\n"
    "  xkb_compat { include \"complete\" };\n"
    "  xkb_symbols { include \"pc+us+inet(evdev)\" };\n"
    "};\n";

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* o = static_cast<VirtualKeyboard::Objects*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && o->seat == nullptr) {
    o->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    o->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  }
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {global, globalRemove};

}  // namespace

VirtualKeyboard::VirtualKeyboard(const std::filesystem::path& socket)
    : objects_(std::make_unique<Objects>()) {
  display_ = wl_display_connect(socket.c_str());
  if (display_ == nullptr)
    throw std::runtime_error("virtual keyboard: cannot connect to " + socket.string());
  objects_->registry = wl_display_get_registry(display_);
  wl_registry_add_listener(objects_->registry, &registryListener, objects_.get());
  wl_display_roundtrip(display_);
  if (objects_->manager == nullptr || objects_->seat == nullptr) {
    wl_display_disconnect(display_);
    throw std::runtime_error("virtual keyboard: the compositor has no seat or no virtual keyboards");
  }
  objects_->keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(objects_->manager, objects_->seat);

  // The keymap travels as a file: the compositor maps it.
  const std::size_t size = std::strlen(kKeymap) + 1;
  const int fd = ::memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, kKeymap, size) != static_cast<ssize_t>(size)) {
    if (fd >= 0) ::close(fd);
    wl_display_disconnect(display_);
    throw std::runtime_error("virtual keyboard: cannot write the keymap");
  }
  zwp_virtual_keyboard_v1_keymap(objects_->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<uint32_t>(size));
  commit();
  ::close(fd);
}

VirtualKeyboard::~VirtualKeyboard() {
  if (objects_->keyboard != nullptr) zwp_virtual_keyboard_v1_destroy(objects_->keyboard);
  if (objects_->seat != nullptr) wl_seat_destroy(objects_->seat);
  if (objects_->registry != nullptr) wl_registry_destroy(objects_->registry);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

void VirtualKeyboard::commit() {
  if (wl_display_roundtrip(display_) < 0)
    throw std::runtime_error("virtual keyboard: lost the compositor");
}

void VirtualKeyboard::press(unsigned code) {
  zwp_virtual_keyboard_v1_key(objects_->keyboard, ++time_, code, WL_KEYBOARD_KEY_STATE_PRESSED);
  commit();
}

void VirtualKeyboard::release(unsigned code) {
  zwp_virtual_keyboard_v1_key(objects_->keyboard, ++time_, code, WL_KEYBOARD_KEY_STATE_RELEASED);
  commit();
}

void VirtualKeyboard::tap(unsigned code) {
  press(code);
  release(code);
}

}  // namespace wltest
