/*
 * Turns a stored form description into scaled controls inside a backend window, and the window's
 * events into mouse moves, scrolling and repainting. A description is read first, then fitted to
 * the screen density; the window is created afterwards and reports its real client size, from
 * which the scroll bars are laid out. Control bounds stay in unscrolled form coordinates, and
 * screenRect shifts them by the bar positions for hit testing, invalidation and painting. Changes
 * merely add to one pending rectangle, which paintPending later draws band by band.
 */
#include "form.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "application.h"
#include "control.h"
#include "description.h"
#include "published.h"
#include "reader.h"
#include "resources.h"
#include "scaling.h"
#include "toolkit/seam/bands.h"
#include "toolkit/seam/errors.h"

namespace tk {

namespace {
// Far beyond any screen, and small enough that sums and differences of edges fit an int.
constexpr int kMaxScaledExtent = 1 << 24;
// The same bound as a stored font height's.
constexpr int kMaxFontHeight = 1000;
// The button face is the user's where the system lets the user choose it.
Rgb backgroundOf(const TColor& color) {
  // The backend may have no button face to offer; the colour's own value then serves, as it does
  // for other colours.
  if (color == clBtnFace) {
    if (const std::optional<Rgb> face = Application->backend().buttonFace()) return *face;
  }
  return color.toRgb();
}

}  // namespace

TForm::TForm(TComponent* owner) : TComponent(owner) {}

TForm::~TForm() {
  // The components go first, while the form they unhook from is still whole.
  destroyComponents();
  if (window_ != 0) {
    // Unregistering needs no backend, so it happens even when the backend is already gone;
    // destroying the window does need one.
    Application->unregisterWindow(window_);
    if (Application->hasBackend()) Application->backend().destroyWindow(window_);
  }
}

const PublishedTable& TForm::published() const {
  // Static, because the caller gets a reference that must outlive this call.
  static const PublishedTable nothing{{}, {}};
  return nothing;
}

// --- controls -----------------------------------------------------------------------------

void TForm::insertControl(TControl& control) {
  // List order is stacking order: painting runs forward and controlAt backward, so the control
  // inserted last is on top. The list holds plain pointers, so a control must be removed before it
  // is destroyed.
  controls_.push_back(&control);
  if (control.visible()) {
    layoutScrollBars();
    invalidateControl(control);
  }
}

// The capture and the placement are dropped before the list is searched, so no pointer to the
// control stays behind in them even when it was not listed.
void TForm::removeControl(TControl& control) {
  if (captureControl_ == &control) captureControl_ = nullptr;
  placements_.erase(&control);
  auto it = std::find(controls_.begin(), controls_.end(), &control);
  if (it == controls_.end()) return;
  // Marked before the bars are laid out again: that can change the scroll positions, and the
  // control was drawn at the old ones.
  if (control.visible()) invalidateRect(screenRect(control));
  controls_.erase(it);
  layoutScrollBars();
}

Rect TForm::screenRect(const TControl& control) const {
  // With the horizontal bar at 30, a control whose left edge is 100 appears at 70.
  return control.boundsRect().translated(-hbar_.position(), -vbar_.position());
}

TControl* TForm::controlAt(Point client) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    // A disabled control lets the pointer through to whatever lies beneath it, in the end to the
    // form itself.
    if (!c->visible() || !c->enabled()) continue;
    Rect r = screenRect(*c);
    // The hit test gets the point relative to the control's top-left corner, so a control can
    // refuse points inside its rectangle.
    if (r.contains(client) && c->hitTest(Point{client.x - r.left, client.y - r.top})) return c;
  }
  return nullptr;
}

// --- reading ------------------------------------------------------------------------------

bool TForm::readProperty(const StoredProperty& p) {
  // Far beyond any screen.
  constexpr std::int64_t kMaxExtent = 1 << 16;
  const std::string& n = p.name();
  // Each of the four properties rebuilds the rectangle from its other three values, so they may
  // come in any order. Setting Left to 50 on a rectangle from 0 to 200 moves it to 50 to 250: the
  // width is kept, not the right edge.
  Rect& b = Bounds;
  if (n == "Left") b = Rect::fromSize(p.asInt(-kMaxExtent, kMaxExtent), b.top, b.width(), b.height());
  else if (n == "Top") b = Rect::fromSize(b.left, p.asInt(-kMaxExtent, kMaxExtent), b.width(), b.height());
  else if (n == "Width") b = Rect::fromSize(b.left, b.top, p.asInt(1, kMaxExtent), b.height());
  else if (n == "Height") b = Rect::fromSize(b.left, b.top, b.width(), p.asInt(1, kMaxExtent));
  else if (n == "Caption") Caption = p.asString();
  else if (n == "Color") Color = p.asColor();
  else if (n == "Font.Name") Font.Name = p.asString();
  else if (n == "Font.Height") Font.Height = p.asInt(-kMaxFontHeight, kMaxFontHeight);
  else if (n == "Font.Color") Font.Color = p.asColor();
  else if (n == "Font.Charset") Font.Charset = p.asCharset();
  else if (n == "PixelsPerInch") PixelsPerInch = p.asInt(1, 10000);
  else if (n == "TextHeight") DesignTextHeight = p.asInt(1, 1000);
  else if (n == "OnMouseMove") OnMouseMove = p.asMouseMoveEvent();
  else return TComponent::readProperty(p);
  return true;
}

void TForm::loadDescription() {
  auto resource = findResource(className());
  if (!resource) throw EReadError(std::string("Resource ") + className() + " not found");
  // The view borrows the resource's bytes, which the local variable keeps reachable until parsing
  // is done.
  loadDescription(
      std::string_view(reinterpret_cast<const char*>(resource->data()), resource->size()));
}

void TForm::loadDescription(std::string_view text) {
  readForm(*this, parseDescription(text));
  // fitToDensity overwrites Font.Height, so the height as read is kept apart. Each later density
  // change starts from it again, and rounding does not add up.
  storedFontHeight_ = Font.Height;
  fitToDensity(Application->backend().screenDensity());
}

void TForm::fitToDensity(int density) {
  const int height = scaledFontHeight(storedFontHeight_, PixelsPerInch, density);
  // Tested before the assignment, so a height out of range leaves the font as it was.
  if (height < -kMaxFontHeight || height > kMaxFontHeight)
    throw EReadError(readErrorText(name(), "a font " + std::to_string(height) +
                                               " pixels high at " + std::to_string(density) +
                                               " pixels per inch"));
  Font.Height = height;
  // The controls follow the text height the backend measures for the new font, not the ratio of
  // the densities.
  scaleControls(Application->backend().textHeight(FontRequest{Font.Name, Font.Height}));
}

// Scales each control by measured text height over the text height its design rectangle belongs
// to: 26 over 13 doubles it. Either all rectangles can be scaled or an error leaves every control
// where it was.
void TForm::scaleControls(int measuredTextHeight) {
  if (measuredTextHeight <= 0) return;
  // The text height the present bounds belong to: that of the last scaling, or the design's before
  // the first.
  const int current = layoutTextHeight_ > 0 ? layoutTextHeight_ : DesignTextHeight;
  // Compute every rectangle before moving any, so that a layout that cannot be scaled is
  // refused whole.
  std::vector<Placement> next(controls_.size());
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const TControl& c = *controls_[i];
    Placement p{c.boundsRect(), current, c.boundsRect()};
    auto known = placements_.find(&c);
    // A control still where the last scaling put it is scaled from its original design rectangle,
    // so going from 13 to 17 and back does not pile up rounding. One that has been moved or
    // resized since takes its present bounds as a new design at the current text height.
    if (known != placements_.end() && known->second.placed == p.placed) p = known->second;
    if (!scaledRect(p.design, measuredTextHeight, p.designTextHeight, kMaxScaledExtent,
                    p.placed))
      throw EReadError(readErrorText(name(), c.name() +
                                                 " does not fit on the screen once scaled by " +
                                                 std::to_string(measuredTextHeight) + "/" +
                                                 std::to_string(p.designTextHeight)));
    next[i] = p;
  }
  placements_.clear();
  // next runs parallel to controls_, so nothing called from setBounds may insert or remove
  // controls here.
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const Rect& r = next[i].placed;
    if (controls_[i]->boundsRect() != r)
      controls_[i]->setBounds(r.left, r.top, r.width(), r.height());
    placements_[controls_[i]] = next[i];
  }
  layoutTextHeight_ = measuredTextHeight;
}

// --- window -------------------------------------------------------------------------------

void TForm::createWindow() {
  if (window_ != 0) return;
  Backend& backend = Application->backend();
  WindowRequest request;
  request.caption = Caption;
  request.iconName = Application->Title;
  request.outer = Bounds;
  request.owner = Application->applicationWindow();
  request.icon = Application->icon() ? &*Application->icon() : nullptr;
  window_ = backend.createWindow(request);
  Application->registerWindow(window_, *this);
  // Bounds is the outer rectangle, so the client size has to be asked of the backend once the
  // window exists.
  resized(backend.clientSize(window_));
  // Called explicitly because resized returns early when the size is unchanged, and calls made
  // before there was a window did nothing.
  showSystemBars();
}

void TForm::show(ShowState state) {
  if (window_ == 0) createWindow();
  Application->backend().showWindow(window_, state);
}

void TForm::Close() {
  if (Application->mainForm() == this) Application->Terminate();
}

void TForm::handleEvent(const Event& event) {
  switch (event.kind) {
    case Event::Kind::PointerMove: pointerMove(event); break;
    case Event::Kind::ButtonDown: buttonDown(event); break;
    case Event::Kind::ButtonUp: buttonUp(event); break;
    case Event::Kind::PointerGrabLost: cancelCapture(); break;
    case Event::Kind::Expose: invalidateRect(event.area); break;
    case Event::Kind::Resized: resized(event.size); break;
    case Event::Kind::CloseRequest: Close(); break;
    case Event::Kind::DensityChanged:
      // The code carries the new density; zero or less is ignored.
      if (event.code <= 0) break;
      // A drag or capture is given up first, since the bars and controls it refers to are about to
      // change place.
      cancelCapture();
      fitToDensity(event.code);
      layoutScrollBars();
      invalidate();
      break;
    case Event::Kind::StateChanged:
    case Event::Kind::Timer:
    case Event::Kind::Quit: break;
    case Event::Kind::Scrolled: {
      const bool moved = hbar_.setPosition(event.pos.x);
      // The vertical call stands left of the ||, so both bars take their new position even when
      // the horizontal one has moved.
      if (vbar_.setPosition(event.pos.y) || moved) invalidate();
      showSystemBars();  // the positions as the layer keeps them, within the range
      break;
    }
  }
}

// --- pointer ------------------------------------------------------------------------------

Rect TForm::clientRect() const {
  // The client size includes the room of visible bars, whoever draws them. At 300 by 200 with a
  // vertical bar 16 thick, 284 by 200 remains.
  const int t = systemBarThickness() > 0 ? systemBarThickness() : ScrollBar::kThickness;
  int w = clientSize_.width - (vbar_.visible() ? t : 0);
  int h = clientSize_.height - (hbar_.visible() ? t : 0);
  return Rect{0, 0, std::max(0, w), std::max(0, h)};
}

void TForm::cancelCapture() {
  captureControl_ = nullptr;
  captureSelf_ = false;
  // The bar keeps its own drag state, so it must be told as well as forgotten.
  if (draggedBar_ != nullptr) draggedBar_->release();
  draggedBar_ = nullptr;
}

void TForm::mouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TForm::deliverMove(TControl* target, Point client, TShiftState shift) {
  if (target == nullptr) {
    mouseMove(shift, client.x, client.y);
    return;
  }
  Rect r = screenRect(*target);
  // Under a capture the pointer may be outside the control, so these coordinates can be negative
  // or beyond its size.
  target->mouseMove(shift, client.x - r.left, client.y - r.top);
}

void TForm::pointerMove(const Event& event) {
  // A bar being dragged comes before a captured control, and that before the form's own capture;
  // hit testing is the last resort.
  if (draggedBar_ != nullptr) {
    if (draggedBar_->dragTo(event.pos)) invalidate();
    return;
  }
  if (captureControl_ != nullptr) {
    deliverMove(captureControl_, event.pos, event.shift);
    return;
  }
  if (captureSelf_) {
    deliverMove(nullptr, event.pos, event.shift);
    return;
  }
  // Without a capture, only moves over the client area are reported: not over the scroll
  // bars, and not the moves another button's grab brings from outside the window or from
  // over a window that covers it.
  if (!event.overWindow || !clientRect().contains(event.pos)) return;
  deliverMove(controlAt(event.pos), event.pos, event.shift);
}

ScrollBar* TForm::barAt(Point p) {
  if (systemBarThickness() > 0) return nullptr;  // the system's bars take their own input
  if (hbar_.partAt(p) != ScrollBar::Part::None) return &hbar_;
  if (vbar_.partAt(p) != ScrollBar::Part::None) return &vbar_;
  return nullptr;
}

void TForm::buttonDown(const Event& event) {
  // A press made over another window while a button's grab holds the pointer here has
  // nothing of ours under it.
  if (event.button != MouseButton::Left || !event.overWindow) return;
  if (ScrollBar* bar = barAt(event.pos)) {
    if (bar->press(event.pos)) invalidate();
    // Not each press on a bar starts a drag; the bar is remembered just when it did, so that later
    // moves go to it.
    if (bar->dragging()) draggedBar_ = bar;
    return;
  }
  if (!clientRect().contains(event.pos)) return;
  cancelCapture();
  captureControl_ = controlAt(event.pos);
  // One of the two captures is set, not both. A press on a disabled control captures for the form,
  // because controlAt skips that control.
  captureSelf_ = captureControl_ == nullptr;
}

void TForm::buttonUp(const Event& event) {
  // There is no test of where the button is released, so a capture also ends outside the window.
  if (event.button == MouseButton::Left) cancelCapture();
}

// --- scrolling ----------------------------------------------------------------------------

Size TForm::scrollRange() const {
  Size range;
  for (const TControl* c : controls_) {
    if (!c->visible()) continue;
    // Taken from unscrolled bounds, so the range does not depend on the scroll position. Right
    // edges at 300 and 420 give a width of 420.
    range.width = std::max(range.width, c->boundsRect().right);
    range.height = std::max(range.height, c->boundsRect().bottom);
  }
  return range;
}

void TForm::resized(Size size) {
  if (size == clientSize_) return;
  clientSize_ = size;
  layoutScrollBars();
  invalidate();
}

int TForm::systemBarThickness() const {
  // Zero means that the form draws its own bars and handles their input.
  return Application->hasBackend() ? Application->backend().systemScrollBarThickness() : 0;
}

void TForm::showSystemBars() {
  if (window_ == 0 || systemBarThickness() == 0) return;
  const auto state = [](const ScrollBar& bar) {
    return ScrollBarState{bar.visible(), bar.range(), bar.page(), bar.position(),
                          ScrollBar::kLineStep};
  };
  Application->backend().setScrollBars(window_, state(hbar_), state(vbar_));
}

void TForm::layoutScrollBars() {
  const Size range = scrollRange();
  const int system = systemBarThickness();
  const int t = system > 0 ? system : ScrollBar::kThickness;
  const int w = clientSize_.width;
  const int h = clientSize_.height;
  bool horz = w < range.width;
  bool vert = h < range.height;
  // One bar takes room from the other direction and may bring in the second.
  if (horz && !vert) vert = h - t < range.height;
  if (vert && !horz) horz = w - t < range.width;
  const int pageW = std::max(0, w - (vert ? t : 0));
  const int pageH = std::max(0, h - (horz ? t : 0));
  bool moved = hbar_.layout(horz, Rect{0, pageH, pageW, h}, range.width, pageW);
  // layout is called before the || is decided; the other order would skip the vertical bar
  // whenever the horizontal one moved.
  moved = vbar_.layout(vert, Rect{pageW, 0, w, pageH}, range.height, pageH) || moved;
  if (moved) invalidate();
  showSystemBars();
}

// --- painting -----------------------------------------------------------------------------

void TForm::invalidateRect(const Rect& area) {
  Rect whole = Rect::fromSize(0, 0, clientSize_.width, clientSize_.height);
  // One rectangle holds all that is pending, so two distant areas also bring in what lies between
  // them.
  invalid_ = invalid_.united(area.intersected(whole));
}

void TForm::invalidateControl(const TControl& control) {
  // Limited to the area beside the bars, since a control does not paint over them.
  invalidateRect(screenRect(control).intersected(clientRect()));
}

void TForm::controlMoved(const Rect& oldBounds) {
  // The caller passes the bounds from before the move; the control's new place is not marked by
  // this line.
  invalidateRect(oldBounds.translated(-hbar_.position(), -vbar_.position()));
  layoutScrollBars();
}

void TForm::paintPending() {
  if (invalid_.empty()) return;
  Rect area = invalid_;
  // Cleared before painting, so that an area marked while painting is kept for the next time.
  invalid_ = Rect{};
  try {
    paintNow(area);
  } catch (...) {
    // What could not be painted stays to be painted: the next paint tries again.
    invalid_ = invalid_.united(area);
    throw;
  }
}

void TForm::paintNow(const Rect& area) {
  const Rect whole = area.intersected(Rect::fromSize(0, 0, clientSize_.width, clientSize_.height));
  if (window_ == 0 || whole.empty()) return;
  Backend& backend = Application->backend();
  const ColorResolution display = backend.colorResolution();
  // Controls paint within their own rectangles and the bars within theirs: outside them
  // the form is its colour alone, which the backend may fill without painting it.
  Rect ink;
  // A visible bar makes the whole area ink, which leaves nothing for the plain fills below.
  if (hbar_.visible() || vbar_.visible()) ink = whole;
  for (const TControl* c : controls_) {
    if (c->visible()) ink = ink.united(screenRect(*c).intersected(whole));
  }
  ink = ink.intersected(whole);
  // Each band is lent by the backend, painted through a canvas and handed back before the next one
  // is asked for.
  forEachBand(ink, [&](const Rect& part) {
    const PixelBand band = backend.lendBand(window_, part, clientSize_);
    Canvas canvas(band);
    paintBand(canvas, display);
    backend.putPixels(window_, band);
  });
  if (ink == whole) return;
  const Rgb colour = backgroundOf(Color);
  // Empty ink has no edges to divide the area by, so the area is filled in one piece.
  if (ink.empty()) {
    backend.fillPixels(window_, whole, clientSize_, colour);
    return;
  }
  // Above and below the ink the whole width, beside it the ink's rows.
  const Rect plain[] = {
      Rect{whole.left, whole.top, whole.right, ink.top},
      Rect{whole.left, ink.bottom, whole.right, whole.bottom},
      Rect{whole.left, ink.top, ink.left, ink.bottom},
      Rect{ink.right, ink.top, whole.right, ink.bottom},
  };
  // For an area of 400 by 300 and ink from (50, 40) to (150, 90), the fills are rows 0 to 40 and
  // 90 to 300 at full width, then columns 0 to 50 and 150 to 400 of rows 40 to 90. They neither
  // overlap nor touch the ink.
  for (const Rect& r : plain) {
    if (!r.empty()) backend.fillPixels(window_, r, clientSize_, colour);
  }
}

void TForm::paintBand(Canvas& canvas, ColorResolution display) {
  const Rect& band = canvas.area();
  const Rect client = band.intersected(clientRect());
  const Rgb background = backgroundOf(Color);
  canvas.fillRect(client, background);
  for (TControl* c : controls_) {
    if (!c->visible()) continue;
    Rect r = screenRect(*c);
    if (r.intersected(client).empty()) continue;
    // The clip is the band without the bars, so a control reaching under a bar is cut off at its
    // edge.
    c->paint(canvas, Point{r.left, r.top}, client, display);
  }
  if (systemBarThickness() > 0) return;  // beside the client area, the system's to draw
  hbar_.paint(canvas, band);
  vbar_.paint(canvas, band);
  if (hbar_.visible() && vbar_.visible()) {
    // The square where the two bars meet belongs to neither.
    Rect corner{vbar_.area().left, hbar_.area().top, clientSize_.width, clientSize_.height};
    canvas.fillRect(corner.intersected(band), background);
  }
}

}  // namespace tk
