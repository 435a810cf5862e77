// The modal message box as a toplevel of its own: the face drawn in memory, the nested loop
// that runs until OK, Return, keypad Enter, Escape, space or the compositor's close.
#pragma once

#include <functional>
#include <memory>

#include "seat.h"
#include "toolkit/drawn/message_box.h"
#include "toolkit/seam/backend.h"
#include "toolkit/seam/event_queue.h"
#include "toplevel.h"

namespace tk::wayland {

class MessageBox {
 public:
  // The face is drawn as on X11 at the density of the parent's output (or the densest one),
  // and again when the box moves to an output of another scale.
  MessageBox(Display& display, drawn::FontLibrary& fonts, const BoxRequest& box,
             const std::string& appId, const Toplevel* parent, const CaptionPainter& caption);

  [[nodiscard]] Toplevel& toplevel() { return *toplevel_; }
  [[nodiscard]] bool done() const { return done_; }

  // What the seat reports for the box's surface: the pointer's image over it, its frame's
  // buttons and moves, OK, and the keys that dismiss it.
  void input(const SeatInput& input, Seat& seat);
  // The box's own events (the compositor's close, a new size or scale), taken as they come.
  void takeEvents();

 private:
  void repaint();
  void drawFace(int scale120);
  [[nodiscard]] Size faceLogical() const;
  void pointerButton(const Toplevel::Hit& hit, const SeatInput& input, Seat& seat);

  Display& display_;
  drawn::FontLibrary& fonts_;
  const BoxRequest& request_;
  EventQueue events_;
  std::unique_ptr<Toplevel> toplevel_;
  drawn::BoxFace face_;
  int faceScale120_ = 0;
  bool armed_ = false;
  bool done_ = false;
};

}  // namespace tk::wayland
