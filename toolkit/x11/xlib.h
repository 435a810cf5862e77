// The one place the backend includes Xlib from.
//
// Xlib defines None and Expose as macros, and the layer's backend.h uses both as enumerators
// (MouseButton::None, Event::Kind::Expose). So the macros are replaced here by constants,
// and every file of the backend (and of its tests) includes X through this header only.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace tk::x11 {
constexpr XID kNone = None;        // no window, no pixmap, no atom
constexpr int kExposeEvent = Expose;
}  // namespace tk::x11

#undef None
#undef Expose
