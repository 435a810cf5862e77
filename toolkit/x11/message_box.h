// The modal message box: a dialog window showing the face toolkit/drawn paints (icon, lines
// of text, an OK button), with its own nested loop.
#pragma once

#include "xlib.h"

#include <functional>

#include "connection.h"
#include "pixel_upload.h"
#include "toolkit/drawn/fonts.h"
#include "toolkit/seam/backend.h"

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
void runMessageBox(const Connection& c, drawn::FontLibrary& fonts, PixelUploader& uploader,
                   const BoxRequest& box, const BoxContext& context);

}  // namespace tk::x11
