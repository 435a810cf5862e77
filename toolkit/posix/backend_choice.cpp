#include "backend_choice.h"

#include <string_view>

#include "toolkit/seam/errors.h"

namespace tk::posix {

std::vector<BackendKind> backendOrder(const char* variable, const char* forced) {
  const std::string_view value = forced != nullptr ? forced : "";
  if (value.empty()) return {BackendKind::Wayland, BackendKind::X11};
  if (value == "wayland") return {BackendKind::Wayland};
  if (value == "x11") return {BackendKind::X11};
  throw EWindowSystemError(std::string(variable != nullptr ? variable : "the backend") +
                           " is \"" + std::string(value.substr(0, 64)) +
                           "\"; it can be \"wayland\" or \"x11\"");
}

std::unique_ptr<Backend> connectFirst(const std::vector<BackendKind>& order,
                                      const BackendFactory& make) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    try {
      if (auto backend = make(order[i])) return backend;
    } catch (const EWindowSystemError&) {
      if (i + 1 == order.size()) throw;
    }
  }
  throw EWindowSystemError("No window system is connected");
}

}  // namespace tk::posix
