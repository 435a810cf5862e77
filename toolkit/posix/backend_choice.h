// Which backend a POSIX program tries at start, and in what order, as toolkits choose:
// Wayland when a compositor answers, X11 otherwise, unless the program's own environment
// variable forces one. The program names the variable; nothing here knows it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/seam/backend.h"

namespace tk::posix {

enum class BackendKind { Wayland, X11 };

// The backends to try, best first. forced is the variable's value (null: unset). Throws
// EWindowSystemError for a value that names no backend, so that a typo is not silently
// taken for the default.
std::vector<BackendKind> backendOrder(const char* variable, const char* forced);

using BackendFactory = std::function<std::unique_ptr<Backend>(BackendKind)>;

// Told when the first choice failed and a later one connected: the one chosen, why it
// failed, and the one in its place.
using FallBack = std::function<void(BackendKind chosen, const std::string& why, BackendKind used)>;

// The first backend in order that connects. When none does, the error of the first one
// (the one chosen) is what the program reports: it says what was tried. Where no Wayland
// compositor is listening the order holds X11 alone, so that with neither display the
// error is still X11's ("DISPLAY is not set"), as before there was a choice.
std::unique_ptr<Backend> connectFirst(const std::vector<BackendKind>& order,
                                      const BackendFactory& make, const FallBack& fellBack = {});

}  // namespace tk::posix
