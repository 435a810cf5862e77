// The modal message box: a dialog window drawn here (icon, lines of text, an OK button)
// with its own nested loop.
#pragma once

#include "xlib.h"

#include <functional>
#include <string>
#include <vector>

#include "connection.h"
#include "fonts.h"
#include "pixel_upload.h"
#include "toolkit/backend.h"

namespace tk::x11 {

struct BoxContext {
  Window owner = 0;   // WM_TRANSIENT_FOR and the window the box is centred on; 0 for none
  Window leader = 0;  // the program's window group
  std::string applicationTitle;  // gives the box the program's WM_CLASS
  int density = 96;
  int quitFd = -1;    // a readable fd (a pending termination signal) ends the box early
  // Every event that is not the box's own, in order, while the box is up.
  std::function<void(const XEvent&)> otherEvent;
};

// Shows the box and returns when it is dismissed: OK, Return, keypad Enter, Escape, space,
// or the WM's close. The window is gone when this returns.
void runMessageBox(const Connection& c, FontCache& fonts, PixelUploader& uploader,
                   const BoxSpec& box, const BoxContext& context);

// The box's lines: split at "\r\n" and "\n", trailing empty lines dropped, and lines wider
// than maxWidth broken at blanks (a word wider than that stays whole).
std::vector<std::string> boxLines(const std::string& text, int maxWidth,
                                  const std::function<int(const std::string&)>& widthOf);

}  // namespace tk::x11
