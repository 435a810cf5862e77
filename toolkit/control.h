// Window-less controls: a rectangle inside a form that paints itself and takes pointer moves.
#pragma once

#include "component.h"
#include "events.h"
#include "toolkit/seam/geometry.h"
#include "toolkit/seam/pixels.h"

namespace tk {

class Canvas;
class TForm;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner) : TComponent(owner) {}
  ~TControl() override;

  [[nodiscard]] const char* className() const override { return "TControl"; }
  bool readProperty(const StoredProperty& property) override;

  // Design place, in the form's unscrolled client coordinates.
  [[nodiscard]] int left() const { return bounds_.left; }
  [[nodiscard]] int top() const { return bounds_.top; }
  [[nodiscard]] int width() const { return bounds_.width(); }
  [[nodiscard]] int height() const { return bounds_.height(); }
  [[nodiscard]] const Rect& boundsRect() const { return bounds_; }
  void setBounds(int left, int top, int width, int height);
  void setLeft(int v) { setBounds(v, top(), width(), height()); }
  void setTop(int v) { setBounds(left(), v, width(), height()); }
  void setWidth(int v) { setBounds(left(), top(), v, height()); }
  void setHeight(int v) { setBounds(left(), top(), width(), v); }

  [[nodiscard]] bool visible() const { return visible_; }
  void setVisible(bool v);
  [[nodiscard]] bool enabled() const { return enabled_; }
  void setEnabled(bool v) { enabled_ = v; }

  // The form that shows this control; set when the form inserts it.
  [[nodiscard]] TForm* parent() const { return parent_; }
  void setParent(TForm* form);

  // Whether a point inside the rectangle (control coordinates) belongs to the control.
  [[nodiscard]] virtual bool hitTest(Point) const { return true; }
  // Paints with the control's top-left at `origin` of the canvas, within clip.
  virtual void paint(Canvas& canvas, Point origin, const Rect& clip, ColorResolution display);
  // Asks for a repaint of the control's area through the loop.
  void invalidate();
  // A pointer move in control coordinates.
  void mouseMove(TShiftState shift, int x, int y);

  TMouseMoveEvent OnMouseMove;

 private:
  Rect bounds_;
  bool visible_ = true;
  bool enabled_ = true;
  TForm* parent_ = nullptr;
};

}  // namespace tk
