// Colours as a description names them: plain RGB values or the system's named colours.
#pragma once

#include <optional>
#include <string>

#include "toolkit/seam/pixels.h"
#include "toolkit/seam/system_colors.h"

namespace tk {

// A tagged value: system_ tells whether value_ is an RGB value or the number of a SystemColor.
// toRgb resolves the number when it is called, so a stored TColor does not itself fix a system
// colour's RGB.
class TColor {
 public:
  constexpr TColor() = default;
  static constexpr TColor rgb(Rgb value) { return TColor(false, value); }
  static constexpr TColor system(SystemColor c) { return TColor(true, static_cast<Rgb>(c)); }

  [[nodiscard]] Rgb toRgb() const;
  // The tag is compared as well as the value, so a system colour never equals a plain one, even
  // when both resolve to the same RGB.
  friend constexpr bool operator==(const TColor&, const TColor&) = default;

 private:
  constexpr TColor(bool isSystem, Rgb value) : system_(isSystem), value_(value) {}
  bool system_ = false;
  Rgb value_ = 0;
};

inline constexpr TColor clBtnFace = TColor::system(SystemColor::BtnFace);
inline constexpr TColor clBtnShadow = TColor::system(SystemColor::BtnShadow);
inline constexpr TColor clBtnHighlight = TColor::system(SystemColor::BtnHighlight);
inline constexpr TColor clBtnText = TColor::system(SystemColor::BtnText);
inline constexpr TColor clWindow = TColor::system(SystemColor::Window);
inline constexpr TColor clWindowText = TColor::system(SystemColor::WindowText);
inline constexpr TColor clScrollBar = TColor::system(SystemColor::ScrollBar);

// "clBtnFace", "clRed", ... as a description spells them.
std::optional<TColor> colorFromName(const std::string& name);

}  // namespace tk
