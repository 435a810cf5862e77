// The message box's face for the backends that draw their own dialogs: an icon, the text in
// lines and an OK button, laid out for a density and a screen and drawn whole into a
// PixelImage. The backend shows the picture in a window of its own and dismisses the box
// on a click inside the button (or on the keys and window commands it chooses).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fonts.h"
#include "toolkit/seam/backend.h"
#include "toolkit/seam/geometry.h"
#include "toolkit/seam/pixels.h"

namespace tk::drawn {

struct BoxFace {
  PixelImage image;  // the box's whole client area; its size is the client's
  Rect button;       // the OK button, in the image's coordinates
};

// density in pixels per inch (96 is the design); screenWidth bounds the box's width.
BoxFace drawMessageBox(FontLibrary& fonts, const BoxRequest& box, int density, int screenWidth);

// The font the box's text is set in at a density: for a title bar that should match.
Font& messageBoxFont(FontLibrary& fonts, int density);

// Where everything goes, in the client area; drawMessageBox paints this.
struct BoxLayout {
  Size size;
  Rect icon;
  std::vector<std::string> lines;
  Point text;  // the top-left of the first line
  int lineHeight = 0;
  Rect button;
};
BoxLayout layOutMessageBox(Font& font, const std::string& text, int density, int screenWidth);

// The box's lines: split at "\r\n" and "\n", trailing empty lines dropped, and lines wider
// than maxWidth broken at blanks (a word wider than that stays whole).
std::vector<std::string> boxLines(const std::string& text, int maxWidth,
                                  const std::function<int(const std::string&)>& widthOf);

}  // namespace tk::drawn
