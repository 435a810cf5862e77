// One automatic scroll bar of a form: its geometry, painting and pointer handling.
//
// The form decides when a bar is shown and where it lies; the bar keeps the position within
// its range and turns presses and drags into new positions.
#pragma once

#include "toolkit/seam/geometry.h"
#include "toolkit/seam/pixels.h"

namespace tk {

class Canvas;

class ScrollBar {
 public:
  enum class Orientation { Horizontal, Vertical };
  enum class Part { None, LineBack, LineForward, PageBack, PageForward, Thumb };

  static constexpr int kThickness = 17;
  static constexpr int kLineStep = 8;

  explicit ScrollBar(Orientation o) : orientation_(o) {}

  [[nodiscard]] bool visible() const { return visible_; }
  [[nodiscard]] const Rect& area() const { return area_; }
  [[nodiscard]] int position() const { return position_; }
  [[nodiscard]] int range() const { return range_; }
  [[nodiscard]] int page() const { return page_; }
  [[nodiscard]] int maxPosition() const { return range_ > page_ ? range_ - page_ : 0; }

  // Places the bar; a hidden bar has position 0. Returns whether the position changed.
  bool layout(bool visible, const Rect& area, int range, int page);
  // Returns whether the position changed.
  bool setPosition(int position);

  [[nodiscard]] Part partAt(Point p) const;
  // A left press on the bar. Returns whether the position changed.
  bool press(Point p);
  [[nodiscard]] bool dragging() const { return dragging_; }
  bool dragTo(Point p);
  void release() { dragging_ = false; }

  void paint(Canvas& canvas, const Rect& clip) const;

 private:
  [[nodiscard]] int along(Point p) const;
  [[nodiscard]] int length() const;
  [[nodiscard]] int trackLength() const;
  [[nodiscard]] int thumbLength() const;
  [[nodiscard]] int thumbOffset() const;  // from the start of the track
  [[nodiscard]] Rect partRect(int from, int to) const;

  Orientation orientation_;
  bool visible_ = false;
  Rect area_;
  int range_ = 0;
  int page_ = 0;
  int position_ = 0;
  bool dragging_ = false;
  int dragGrab_ = 0;  // where in the thumb it was taken
};

}  // namespace tk
