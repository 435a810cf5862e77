#include "event_translator.h"

#include "top_level.h"

namespace tk::x11 {

namespace {

MouseButton mouseButtonOf(unsigned x) {
  switch (x) {
    case Button1: return MouseButton::Left;
    case Button2: return MouseButton::Middle;
    case Button3: return MouseButton::Right;
    default: return MouseButton::None;  // the wheel (4-7) and extra buttons
  }
}

constexpr unsigned kAnyButton = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

}  // namespace

ShiftState shiftStateOf(unsigned x) {
  ShiftState s = 0;
  if ((x & ShiftMask) != 0) s |= ssShift;
  if ((x & ControlMask) != 0) s |= ssCtrl;
  if ((x & Mod1Mask) != 0) s |= ssAlt;
  if ((x & Button1Mask) != 0) s |= ssLeft;
  if ((x & Button2Mask) != 0) s |= ssMiddle;
  if ((x & Button3Mask) != 0) s |= ssRight;
  return s;
}

void EventTranslator::resetPointer() { held_ = 0; }

std::optional<Event> EventTranslator::button(const XButtonEvent& e, WindowId window, bool down,
                                             WindowEventState& state) {
  // A first press goes to the window under the pointer; later ones to the grab's window.
  if (down && (e.state & kAnyButton) == 0) state.pointerInside = true;
  const MouseButton which = mouseButtonOf(e.button);
  if (which == MouseButton::None) return std::nullopt;
  Event ev;
  ev.overWindow = state.pointerInside;
  ev.kind = down ? Event::Kind::ButtonDown : Event::Kind::ButtonUp;
  ev.window = window;
  ev.button = which;
  ev.pos = Point{e.x, e.y};
  // X reports the state before the event; the layer wants it after, with the button that
  // just went down included and the one that just came up excluded.
  ev.shift = shiftStateOf(e.state);
  const unsigned bit = 1U << e.button;
  if (down) {
    ev.shift |= shiftFlagOf(which);
    held_ |= bit;
  } else {
    ev.shift &= ~shiftFlagOf(which);
    held_ &= ~bit;
  }
  return ev;
}

std::optional<Event> EventTranslator::translate(const XEvent& e, WindowId window,
                                                WindowEventState& state) {
  Event ev;
  ev.window = window;
  switch (e.type) {
    case MotionNotify:
      // With no button held a move reaches only the window under the pointer; with one, X's
      // implicit grab brings us every move, also over a window that covers ours, at our
      // coordinates: only the crossing events tell those apart.
      if ((e.xmotion.state & kAnyButton) == 0) state.pointerInside = true;
      ev.kind = Event::Kind::PointerMove;
      ev.pos = Point{e.xmotion.x, e.xmotion.y};
      ev.shift = shiftStateOf(e.xmotion.state);
      ev.overWindow = state.pointerInside && e.xmotion.same_screen == True;
      return ev;

    case ButtonPress:
    case ButtonRelease:
      return button(e.xbutton, window, e.type == ButtonPress, state);

    case EnterNotify:
    case LeaveNotify:
      // Every mode counts: a grab's crossings (Grab, Ungrab) take the pointer away from us
      // and back as surely as a Normal one. Leaving for a child window keeps it inside.
      if (e.type == EnterNotify) {
        state.pointerInside = true;
      } else if (e.xcrossing.detail != NotifyInferior) {
        state.pointerInside = false;
      }
      // Another client's grab took the pointer while one of our buttons was down: the
      // implicit grab is gone and no release will come. Grab crossings without a press of
      // ours (a WM's passive grab replaying a click) mean nothing more.
      if (e.xcrossing.mode == NotifyGrab && held_ != 0) {
        held_ = 0;
        ev.kind = Event::Kind::PointerGrabLost;
        return ev;
      }
      return std::nullopt;

    case kExposeEvent:
      state.exposed = state.exposed.united(
          Rect::fromSize(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height));
      if (e.xexpose.count > 0) return std::nullopt;
      ev.kind = Event::Kind::Expose;
      ev.area = state.exposed;
      state.exposed = {};
      return ev;

    case ConfigureNotify: {
      // Any client may send one with any size; a window manager sends them to tell where
      // it moved the frame (ICCCM 4.1.5). Only the server's own tell the size.
      if (e.xconfigure.send_event) return std::nullopt;
      const Size size{e.xconfigure.width, e.xconfigure.height};
      if (size == state.size) return std::nullopt;
      state.size = size;
      ev.kind = Event::Kind::Resized;
      ev.size = size;
      return ev;
    }

    case ClientMessage:
      if (e.xclient.message_type == c_.atoms().wmProtocols && e.xclient.format == 32 &&
          static_cast<Atom>(e.xclient.data.l[0]) == c_.atoms().wmDeleteWindow) {
        ev.kind = Event::Kind::CloseRequest;
        return ev;
      }
      return std::nullopt;

    case PropertyNotify: {
      // The property is read whatever the event says of it: any client may send one.
      if (e.xproperty.atom == c_.atoms().wmState) {
        state.iconic = readIconic(c_, e.xproperty.window);
      } else if (e.xproperty.atom == c_.atoms().netWmState) {
        state.maximized = readMaximized(c_, e.xproperty.window);
      } else {
        return std::nullopt;
      }
      const ShowState now = showStateOf(state.iconic, state.maximized);
      if (now == state.shown) return std::nullopt;
      state.shown = now;
      ev.kind = Event::Kind::StateChanged;
      ev.show = now;
      return ev;
    }

    default:
      return std::nullopt;
  }
}

}  // namespace tk::x11
