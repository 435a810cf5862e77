/*
 * Keeps a control's rectangle and visibility and tells its form of each change to them. The
 * setters for place and size, and the stored properties, all go through setBounds. Without a
 * parent the same calls only store the values.
 */
#include "control.h"

#include "form.h"
#include "reader.h"

namespace tk {

// Leaves the form while the control's own fields still exist.
TControl::~TControl() { setParent(nullptr); }

bool TControl::readProperty(const StoredProperty& p) {
  // Far beyond any form; scaling to the screen checks its own bounds.
  constexpr std::int64_t kMaxExtent = 1 << 20;
  const std::string& n = p.name();
  if (n == "Left") setLeft(p.asInt(-kMaxExtent, kMaxExtent));
  else if (n == "Top") setTop(p.asInt(-kMaxExtent, kMaxExtent));
  else if (n == "Width") setWidth(p.asInt(0, kMaxExtent));
  else if (n == "Height") setHeight(p.asInt(0, kMaxExtent));
  else if (n == "Visible") setVisible(p.asBool());
  else if (n == "Enabled") setEnabled(p.asBool());
  else if (n == "OnMouseMove") OnMouseMove = p.asMouseMoveEvent();
  else return TComponent::readProperty(p);
  return true;
}

void TControl::setBounds(int left, int top, int width, int height) {
  Rect next = Rect::fromSize(left, top, width < 0 ? 0 : width, height < 0 ? 0 : height);
  if (next == bounds_) return;
  // The form gets the old rectangle before it is overwritten; invalidate then reports the new one.
  if (parent_ != nullptr && visible_) parent_->controlMoved(bounds_);
  bounds_ = next;
  invalidate();
}

void TControl::setVisible(bool v) {
  if (v == visible_) return;
  // When hiding, this is the only notice the form gets, since invalidate ignores an invisible
  // control.
  if (parent_ != nullptr) parent_->controlMoved(bounds_);
  visible_ = v;
  invalidate();
}

void TControl::setParent(TForm* form) {
  if (form == parent_) return;
  if (parent_ != nullptr) parent_->removeControl(*this);
  // Set before inserting, so a nested setParent with the same form returns at once.
  parent_ = form;
  if (parent_ != nullptr) parent_->insertControl(*this);
}

void TControl::paint(Canvas&, Point, const Rect&, ColorResolution) {}

void TControl::invalidate() {
  if (parent_ != nullptr && visible_) parent_->invalidateControl(*this);
}

void TControl::mouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

}  // namespace tk
