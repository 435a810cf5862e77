/*
 * Turns an optional forced name into a list of backends and connects the first that answers.
 * backendOrder() gives both kinds or just the forced one. connectFirst() walks the list, keeping
 * the first error for the fallback notice or the final throw.
 */
#include "backend_choice.h"

#include <optional>
#include <string_view>

#include "toolkit/seam/errors.h"
#include "quoted.h"

namespace tk::posix {

std::vector<BackendKind> backendOrder(const char* variable, const char* forced) {
  const std::string_view value = forced != nullptr ? forced : "";
  if (value.empty()) return {BackendKind::Wayland, BackendKind::X11};
  if (value == "wayland") return {BackendKind::Wayland};
  if (value == "x11") return {BackendKind::X11};
  throw EWindowSystemError(std::string(variable != nullptr ? variable : "the backend") + " is " +
                           quoted(value) + "; it can be \"wayland\" or \"x11\"");
}

std::unique_ptr<Backend> connectFirst(const std::vector<BackendKind>& order,
                                      const BackendFactory& make, const FallBack& fellBack) {
  std::optional<EWindowSystemError> first;
  for (std::size_t i = 0; i < order.size(); ++i) {
    try {
      if (auto backend = make(order[i])) {
        if (first && fellBack) fellBack(order.front(), first->message(), order[i]);
        return backend;
      }
    } catch (const EWindowSystemError& e) {
      // If both entries throw, the second error is dropped.
      if (!first) first = e;
    }
  }
  if (first) throw *first;
  // Reached when order is empty or make returned null each time without throwing.
  throw EWindowSystemError("No window system is connected");
}

}  // namespace tk::posix
