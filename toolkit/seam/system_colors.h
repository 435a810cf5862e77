// The system's named colours: the layer paints components with them, and the
// backends that draw their own decorations and boxes paint those with the same
// values.
#pragma once

#include "pixels.h"

namespace tk {

enum class SystemColor : unsigned char {
  BtnFace,       // the face of buttons, and the background of dialogs and forms
  BtnShadow,
  BtnHighlight,
  BtnText,
  Window,
  WindowText,
  ScrollBar,     // the track of a scroll bar
};

// The system colours' values: the one place they are defined.
Rgb systemColorRgb(SystemColor c);

} // namespace tk
