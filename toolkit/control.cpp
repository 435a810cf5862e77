#include "control.h"

#include "form.h"

namespace tk {

TControl::~TControl() { setParent(nullptr); }

void TControl::setBounds(int left, int top, int width, int height) {
  Rect next = Rect::fromSize(left, top, width < 0 ? 0 : width, height < 0 ? 0 : height);
  if (next == bounds_) return;
  if (parent_ != nullptr && visible_) parent_->controlMoved(bounds_);
  bounds_ = next;
  invalidate();
}

void TControl::setVisible(bool v) {
  if (v == visible_) return;
  if (parent_ != nullptr) parent_->controlMoved(bounds_);
  visible_ = v;
  invalidate();
}

void TControl::setParent(TForm* form) {
  if (form == parent_) return;
  if (parent_ != nullptr) parent_->removeControl(*this);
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
