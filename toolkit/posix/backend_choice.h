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

// The first backend in order that connects. When none does, the error of the last one
// tried is what the program reports: with neither display, the X11 one ("DISPLAY is not
// set"), as before there was a choice.
std::unique_ptr<Backend> connectFirst(const std::vector<BackendKind>& order,
                                      const BackendFactory& make);

}  // namespace tk::posix
