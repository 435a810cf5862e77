/*
 * Resolves a colour to RGB and finds a colour by its name. A system colour found by name keeps its
 * symbolic form and is looked up again at each toRgb call.
 */
#include "color.h"

#include <array>
#include <utility>

namespace tk {

Rgb TColor::toRgb() const {
  return system_ ? systemColorRgb(static_cast<SystemColor>(value_)) : value_;
}

std::optional<TColor> colorFromName(const std::string& name) {
  static const std::array<std::pair<const char*, TColor>, 14> names{{
      {"clBtnFace", clBtnFace},
      {"clBtnShadow", clBtnShadow},
      {"clBtnHighlight", clBtnHighlight},
      {"clBtnText", clBtnText},
      {"clWindow", clWindow},
      {"clWindowText", clWindowText},
      {"clScrollBar", clScrollBar},
      {"clBlack", TColor::rgb(makeRgb(0, 0, 0))},
      {"clWhite", TColor::rgb(makeRgb(255, 255, 255))},
      {"clRed", TColor::rgb(makeRgb(255, 0, 0))},
      {"clLime", TColor::rgb(makeRgb(0, 255, 0))},
      {"clBlue", TColor::rgb(makeRgb(0, 0, 255))},
      {"clGray", TColor::rgb(makeRgb(128, 128, 128))},
      {"clSilver", TColor::rgb(makeRgb(192, 192, 192))},
  }};
  // The match is exact and case-sensitive: "clred" runs through the table and gives nullopt, so
  // the caller decides what an unknown name means.
  for (const auto& [n, c] : names)
    if (name == n) return c;
  return std::nullopt;
}

}  // namespace tk
