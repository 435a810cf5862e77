/*
 * Shows a modal message box in a window of its own: the face is drawn into memory, its size
 * decides the window's, and the pixels are put on the toplevel. The toplevel's events go into a
 * queue that takeEvents() drains, while seat reports arrive through input(); either path can set
 * done_, which nothing clears. A scale change draws from request_ again, and that is a reference,
 * so the caller's box must outlive this object.
 */
#include "message_box.h"

#include "display.h"
#include "output_scale.h"
#include "pointer_rules.h"
#include "seat.h"
#include "toolkit/seam/system_colors.h"

namespace tk::wayland {

void MessageBox::drawFace(int scale120) {
  // The screen bounds the box's width, in the buffer pixels the face is drawn in.
  int screenWidth = display_.knownScales().largestMode().width;
  // Before an output has announced its mode, the bound falls back to 1024 logical pixels, which at
  // a scale120 of 180 is 1536 buffer pixels.
  if (screenWidth <= 0) screenWidth = toBuffer120(Size{1024, 0}, scale120).width;
  face_ = drawn::drawMessageBox(fonts_, request_, densityAt(scale120), screenWidth);
  faceScale120_ = scale120;
}

// Rounds up, so the way back can gain a pixel: 301 pixels at 180 give 201 logical ones, which
// toBuffer120() makes 302. repaint() fills such a rim.
Size MessageBox::faceLogical() const {
  return toLogical120(Size{face_.image.width, face_.image.height}, faceScale120_);
}

MessageBox::MessageBox(Display& display, drawn::FontLibrary& fonts, const BoxRequest& box,
                       const std::string& appId, const Toplevel* parent,
                       const CaptionPainter& caption)
    : display_(display), fonts_(fonts), request_(box) {
  drawFace(parent != nullptr ? parent->scale120() : display.bufferScaleFor({}) * kScaleUnit);
  ToplevelOptions t;
  t.title = box.title;
  t.appId = appId;
  t.size = faceLogical();
  t.fixedSize = true;
  t.parent = parent;
  t.caption = caption;
  // The callback only queues: an event that arrives during construction must not reach repaint(),
  // which needs toplevel_ to be set.
  toplevel_ = std::make_unique<Toplevel>(
      display, [this](const Event& e) { events_.push(e); }, 0, t);
  toplevel_->awaitConfigure();
  toplevel_->show(ShowState::Normal);
  takeEvents();
  repaint();
}

void MessageBox::repaint() {
  if (toplevel_->scale120() != faceScale120_) {
    // The box is as big as its face at the new density, as one started there would be.
    drawFace(toplevel_->scale120());
    toplevel_->resizeBox(faceLogical());
  }
  const Size client = toplevel_->clientSize();
  if (face_.image.width != client.width || face_.image.height != client.height) {
    // The compositor gave another size than asked: the face sits at the top-left of it.
    PixelImage sized{client.width, client.height,
                     std::vector<Rgb>(static_cast<std::size_t>(client.width) *
                                          static_cast<std::size_t>(client.height),
                                      systemColorRgb(SystemColor::BtnFace))};
    for (int y = 0; y < std::min(client.height, face_.image.height); ++y) {
      for (int x = 0; x < std::min(client.width, face_.image.width); ++x) {
        sized.at(x, y) = face_.image.at(x, y);
      }
    }
    toplevel_->put(sized, Rect::fromSize(0, 0, client.width, client.height));
    return;
  }
  toplevel_->put(face_.image, Rect::fromSize(0, 0, client.width, client.height));
}

void MessageBox::takeEvents() {
  Event e;
  bool repaintNeeded = false;
  while (events_.pop(e)) {
    if (e.kind == Event::Kind::CloseRequest) done_ = true;
    if (e.kind == Event::Kind::Resized || e.kind == Event::Kind::DensityChanged ||
        e.kind == Event::Kind::Expose) {
      repaintNeeded = true;
    }
  }
  // Painting waits until the queue is empty, so a resize and a scale change that come together
  // cost one repaint.
  if (repaintNeeded) repaint();
}

void MessageBox::input(const SeatInput& input, Seat& seat) {
  switch (input.kind) {
    case SeatInput::Kind::Pointer:
      // A box is not resized: its frame shows no resize arrows.
      seat.showCursor(cursorNameFor(FramePart::Client), toplevel_->scale());
      break;
    case SeatInput::Kind::Button:
      pointerButton(toplevel_->hit(input.x, input.y), input, seat);
      break;
    case SeatInput::Kind::Key:
      // Only a press counts, so letting go of a key that was held when the box opened does not
      // dismiss it.
      if (input.down && (input.code == kKeyEnter || input.code == kKeyKeypadEnter ||
                         input.code == kKeyEscape || input.code == kKeySpace)) {
        done_ = true;
      }
      break;
    case SeatInput::Kind::PointerLeft:
      break;
  }
}

void MessageBox::pointerButton(const Toplevel::Hit& hit, const SeatInput& input, Seat& seat) {
  if (hit.part != FramePart::Client) {
    if (input.down) {
      toplevel_->framePress(hit.part, input.code, input.serial, seat.seat(), input.x, input.y);
    } else {
      toplevel_->frameRelease(hit.part, input.code);
    }
    return;
  }
  if (input.code != kButtonLeft) return;
  const bool over = face_.button.contains(hit.client);
  if (input.down) {
    // A press decides afresh whether OK is armed; the box is done only if the release is over the
    // button too.
    armed_ = over;
  } else {
    if (armed_ && over) done_ = true;
    armed_ = false;
  }
}

}  // namespace tk::wayland
