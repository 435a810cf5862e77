// XEvent -> tk::Event for the program's top-level windows. The translator only reports; the
// component layer decides what a move or a click means.
#pragma once

#include "xlib.h"

#include <optional>

#include "connection.h"
#include "toolkit/seam/backend.h"

namespace tk::x11 {

// What the translator remembers of one window between events.
struct WindowEventState {
  Size size;                          // client size as last reported
  Rect exposed;                       // Expose rectangles not yet reported
  ShowState shown = ShowState::Normal;  // show state as last reported
  // WM_STATE and _NET_WM_STATE as last read: each is read again only when it changes.
  bool iconic = false;
  bool maximized = false;
  bool pointerInside = false;         // as the crossing events last told
};

class EventTranslator {
 public:
  explicit EventTranslator(const Connection& c) : c_(c) {}

  // The event for e, which belongs to the window `window` with the given state; nullopt for
  // events that report nothing (wheel buttons, Expose with more to come, crossings).
  std::optional<Event> translate(const XEvent& e, WindowId window, WindowEventState& state);
  // Forgets held buttons, as when a modal box takes over.
  void resetPointer();

 private:
  std::optional<Event> button(const XButtonEvent& e, WindowId window, bool down,
                              WindowEventState& state);

  const Connection& c_;
  unsigned held_ = 0;  // our buttons whose press we saw and whose release we did not
};

// Buttons and modifiers from an X state mask.
ShiftState shiftStateOf(unsigned xState);

}  // namespace tk::x11
