// Event handler types. A handler is a method of a form bound to a component by name.
#pragma once

#include <functional>

#include "component.h"
#include "toolkit/seam/backend.h"

namespace tk {

using TShiftState = ShiftState;
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

}  // namespace tk
