// The compositor's virtual keyboard, held through the test process's own connection, with
// the common US keymap: the program reads the keys' codes, which no layout changes.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "seat_connection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wltest.h"

namespace wltest {

struct VirtualKeyboard::Objects {
  SeatConnection connection;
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

}  // namespace

VirtualKeyboard::VirtualKeyboard(const std::filesystem::path& socket)
    : objects_(new Objects{{socket, zwp_virtual_keyboard_manager_v1_interface, 1, "virtual keyboard"}}) {
  objects_->keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
      objects_->connection.manager<zwp_virtual_keyboard_manager_v1>(),
      objects_->connection.seat());
  // The keymap travels as a file: the compositor maps it.
  const std::size_t size = std::strlen(kKeymap) + 1;
  const int fd = ::memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, kKeymap, size) != static_cast<ssize_t>(size)) {
    if (fd >= 0) ::close(fd);
    zwp_virtual_keyboard_v1_destroy(objects_->keyboard);
    throw std::runtime_error("virtual keyboard: cannot write the keymap");
  }
  zwp_virtual_keyboard_v1_keymap(objects_->keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<uint32_t>(size));
  ::close(fd);  // sent: the request carries its own copy of the descriptor
  objects_->connection.roundtrip();
}

VirtualKeyboard::~VirtualKeyboard() { zwp_virtual_keyboard_v1_destroy(objects_->keyboard); }

void VirtualKeyboard::press(unsigned code) {
  zwp_virtual_keyboard_v1_key(objects_->keyboard, ++time_, code, WL_KEYBOARD_KEY_STATE_PRESSED);
  objects_->connection.roundtrip();
}

void VirtualKeyboard::release(unsigned code) {
  zwp_virtual_keyboard_v1_key(objects_->keyboard, ++time_, code, WL_KEYBOARD_KEY_STATE_RELEASED);
  objects_->connection.roundtrip();
}

void VirtualKeyboard::tap(unsigned code) {
  press(code);
  release(code);
}

}  // namespace wltest
