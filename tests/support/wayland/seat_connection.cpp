/*
 * Opens a connection to a compositor and finds two globals on it, the first seat and one of an
 * interface the caller picks. The constructor registers the listener and makes one roundtrip,
 * during which global fills seat_ and manager_; it succeeds only with both set. The destructor
 * closes the display last, as the other objects depend on it.
 */
#include "seat_connection.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace wltest {

SeatConnection::SeatConnection(const std::filesystem::path& socket, const wl_interface& manager,
                               std::uint32_t version, const std::string& what)
    : what_(what), managerInterface_(manager), managerVersion_(version) {
  display_ = wl_display_connect(socket.c_str());
  if (display_ == nullptr) throw std::runtime_error(what_ + ": cannot connect to " + socket.string());
  // Static because libwayland keeps the pointer and does not copy the struct.
  static const wl_registry_listener listener = {global, globalRemove};
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &listener, this);
  // Globals are announced before the roundtrip returns, so a null pointer here means the
  // compositor has none.
  if (wl_display_roundtrip(display_) < 0 || seat_ == nullptr || manager_ == nullptr) {
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
    throw std::runtime_error(what_ + ": the compositor offers no seat or no " + manager.name);
  }
}

SeatConnection::~SeatConnection() {
  // The managers of both devices have a destructor request or none; dropping the proxy is
  // enough once the device itself is gone.
  wl_proxy_destroy(static_cast<wl_proxy*>(manager_));
  wl_seat_destroy(seat_);
  wl_registry_destroy(registry_);
  // Disconnecting does not send requests that are still buffered.
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

void SeatConnection::global(void* data, wl_registry* registry, std::uint32_t name,
                            const char* interface, std::uint32_t version) {
  auto* self = static_cast<SeatConnection*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat_ == nullptr) {
    self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, self->managerInterface_.name) == 0 &&
             self->manager_ == nullptr) {
    // Offered 1 and asked for 2, this binds 1.
    self->manager_ = wl_registry_bind(registry, name, &self->managerInterface_,
                                      std::min(version, self->managerVersion_));
  }
}

void SeatConnection::roundtrip() {
  if (wl_display_roundtrip(display_) < 0) throw std::runtime_error(what_ + ": lost the compositor");
}

}  // namespace wltest
