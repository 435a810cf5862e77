/*
 * Maps a scroll position to a thumb in a track and back. layout, press and dragTo all change the
 * position through setPosition, which clamps it and reports whether it moved. Offsets run along
 * the bar's axis from its start, so the arithmetic is the same for both orientations. Hit testing
 * and painting share the thumb calculations, so what is pressed matches what is drawn. A drag
 * starts with a press on the thumb and lasts until release or until the bar is hidden.
 */
#include "scrollbar.h"

#include <algorithm>

#include "canvas.h"
#include "color.h"

namespace tk {

namespace {
constexpr int kMinThumb = 8;
}

bool ScrollBar::layout(bool visible, const Rect& area, int range, int page) {
  visible_ = visible;
  area_ = visible ? area : Rect{};
  range_ = range;
  page_ = page;
  if (!visible_) dragging_ = false;
  // Range and page must be stored first, because setPosition clamps against them; a position past
  // a shrunken range is pulled back here.
  return setPosition(visible_ ? position_ : 0);
}

bool ScrollBar::setPosition(int position) {
  int next = std::clamp(position, 0, visible_ ? maxPosition() : 0);
  if (next == position_) return false;
  position_ = next;
  return true;
}

int ScrollBar::along(Point p) const {
  return orientation_ == Orientation::Horizontal ? p.x - area_.left : p.y - area_.top;
}

int ScrollBar::length() const {
  return orientation_ == Orientation::Horizontal ? area_.width() : area_.height();
}

int ScrollBar::trackLength() const { return std::max(0, length() - 2 * kThickness); }

int ScrollBar::thumbLength() const {
  int track = trackLength();
  if (range_ <= 0 || track <= 0) return 0;
  // A 200 pixel track with range 1000 and page 250 gives a thumb of 50. Below, the minimum is
  // capped at the track length, since std::clamp needs a low bound no greater than the high one.
  int len = static_cast<int>(static_cast<long long>(track) * page_ / range_);
  return std::clamp(len, std::min(kMinThumb, track), track);
}

int ScrollBar::thumbOffset() const {
  int free = trackLength() - thumbLength();
  int maxPos = maxPosition();
  if (free <= 0 || maxPos <= 0) return 0;
  // Adding half the divisor rounds to the nearest pixel: with 150 free pixels, position 300 of 750
  // gives 60.
  return static_cast<int>((static_cast<long long>(free) * position_ + maxPos / 2) / maxPos);
}

Rect ScrollBar::partRect(int from, int to) const {
  if (orientation_ == Orientation::Horizontal)
    return Rect{area_.left + from, area_.top, area_.left + to, area_.bottom};
  return Rect{area_.left, area_.top + from, area_.right, area_.top + to};
}

ScrollBar::Part ScrollBar::partAt(Point p) const {
  if (!visible_ || !area_.contains(p)) return Part::None;
  int a = along(p);
  int len = length();
  // When the bar is too short for both arrows, each takes half.
  int arrow = std::min(kThickness, len / 2);
  if (a < arrow) return Part::LineBack;
  if (a >= len - arrow) return Part::LineForward;
  int thumbStart = kThickness + thumbOffset();
  int thumbEnd = thumbStart + thumbLength();
  if (a < thumbStart) return Part::PageBack;
  if (a >= thumbEnd) return Part::PageForward;
  return Part::Thumb;
}

bool ScrollBar::press(Point p) {
  switch (partAt(p)) {
    case Part::LineBack: return setPosition(position_ - kLineStep);
    case Part::LineForward: return setPosition(position_ + kLineStep);
    // A page of 0 still moves the position by 1.
    case Part::PageBack: return setPosition(position_ - std::max(1, page_));
    case Part::PageForward: return setPosition(position_ + std::max(1, page_));
    case Part::Thumb:
      dragging_ = true;
      // Keeps the grabbed point of the thumb under the pointer, so the thumb does not jump when
      // the drag begins.
      dragGrab_ = along(p) - (kThickness + thumbOffset());
      return false;
    case Part::None: return false;
  }
  return false;
}

bool ScrollBar::dragTo(Point p) {
  if (!dragging_) return false;
  int free = trackLength() - thumbLength();
  if (free <= 0) return false;
  int offset = std::clamp(along(p) - kThickness - dragGrab_, 0, free);
  // The inverse of thumbOffset: offset 60 of 150 free pixels, with a maximum of 750, gives 300.
  // Only the distance along the axis counts, so the pointer may stray sideways off the bar.
  long long pos = (static_cast<long long>(offset) * maxPosition() + free / 2) / free;
  return setPosition(static_cast<int>(pos));
}

void ScrollBar::paint(Canvas& canvas, const Rect& clip) const {
  if (!visible_) return;
  Rect c = clip.intersected(area_);
  if (c.empty()) return;
  const Rgb track = systemColorRgb(SystemColor::ScrollBar);
  const Rgb face = systemColorRgb(SystemColor::BtnFace);
  const Rgb shadow = systemColorRgb(SystemColor::BtnShadow);
  const Rgb glyph = systemColorRgb(SystemColor::BtnText);

  canvas.fillRect(c, track);
  auto button = [&](const Rect& r) {
    // Fills the whole button with shadow, then all but a one pixel rim with face.
    canvas.fillRect(r.intersected(c), shadow);
    canvas.fillRect(Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}.intersected(c), face);
  };
  int len = length();
  int arrow = std::min(kThickness, len / 2);
  Rect back = partRect(0, arrow);
  Rect forward = partRect(len - arrow, len);
  button(back);
  button(forward);
  if (thumbLength() > 0)
    button(partRect(kThickness + thumbOffset(), kThickness + thumbOffset() + thumbLength()));

  // A small solid triangle in each arrow button, pointing away from the track.
  auto triangle = [&](const Rect& r, bool forwardDir) {
    int cx = (r.left + r.right) / 2;
    int cy = (r.top + r.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
      // Step i draws a strip 2i + 1 pixels wide, from 1 to 7. For the forward arrow tip runs from
      // 2 down to -1, so the single pixel lies furthest from the track.
      int tip = forwardDir ? 2 - i : i - 1;
      if (orientation_ == Orientation::Horizontal)
        canvas.fillRect(Rect{cx + tip, cy - i, cx + tip + 1, cy + i + 1}.intersected(c), glyph);
      else
        canvas.fillRect(Rect{cx - i, cy + tip, cx + i + 1, cy + tip + 1}.intersected(c), glyph);
    }
  };
  triangle(back, false);
  triangle(forward, true);
}

}  // namespace tk
