#include "system_colors.h"

namespace tk {

Rgb systemColorRgb(SystemColor c) {
  switch (c) {
    // The light grey of today's desktop themes for dialogs and button faces.
    case SystemColor::BtnFace: return makeRgb(240, 240, 240);
    case SystemColor::BtnShadow: return makeRgb(160, 160, 160);
    case SystemColor::BtnHighlight: return makeRgb(255, 255, 255);
    case SystemColor::BtnText: return makeRgb(0, 0, 0);
    case SystemColor::Window: return makeRgb(255, 255, 255);
    case SystemColor::WindowText: return makeRgb(0, 0, 0);
    case SystemColor::ScrollBar: return makeRgb(200, 200, 200);
  }
  return 0;
}

}  // namespace tk
