// The test process's own connection to a compositor, with its seat and one global bound:
// what the virtual pointer and keyboard each hold their device through.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace wltest {

class SeatConnection {
 public:
  // Connects to the socket and binds the first seat and `manager` (at most at
  // `version`); throws std::runtime_error, naming `what`, when either is missing.
  SeatConnection(const std::filesystem::path& socket, const wl_interface& manager,
                 std::uint32_t version, const std::string& what);
  ~SeatConnection();
  SeatConnection(const SeatConnection&) = delete;
  SeatConnection& operator=(const SeatConnection&) = delete;

  [[nodiscard]] wl_seat* seat() const { return seat_; }
  template <typename T>
  [[nodiscard]] T* manager() const {
    return static_cast<T*>(manager_);
  }
  // Flushes what was asked and waits for the compositor to have handled it; throws when
  // the compositor has gone.
  void roundtrip();

 private:
  static void global(void* data, wl_registry* registry, std::uint32_t name,
                     const char* interface, std::uint32_t version);
  static void globalRemove(void*, wl_registry*, std::uint32_t) {}

  std::string what_;
  const wl_interface& managerInterface_;
  std::uint32_t managerVersion_;
  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  void* manager_ = nullptr;
};

}  // namespace wltest
