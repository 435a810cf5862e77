/*
 * Computes where the parts of a self-drawn window frame lie, which part a point falls on, and what
 * pixels the frame has. A FrameLayout is built once from an outer size and fixes every rectangle;
 * hit-testing, the caption's area and the painting all read those same rectangles, so what is
 * drawn and what is clicked cannot disagree. FrameButtons holds the state between a press and its
 * release. Painting goes through fill, which maps outer coordinates to the rows at hand and clips,
 * so the code above it need not know whether it paints the whole frame or one band.
 */
#include "decoration.h"

#include <algorithm>

#include "toolkit/seam/system_colors.h"

namespace tk::wayland {

// The sides are single bits (top 1, bottom 2, left 4, right 8) and a corner is the sum of its two
// sides: TopLeft is 1 + 4 = 5, BottomRight 2 + 8 = 10.
std::uint32_t resizeEdgeOf(FramePart part) {
  switch (part) {
    case FramePart::Top: return 1;
    case FramePart::Bottom: return 2;
    case FramePart::Left: return 4;
    case FramePart::TopLeft: return 5;
    case FramePart::BottomLeft: return 6;
    case FramePart::Right: return 8;
    case FramePart::TopRight: return 9;
    case FramePart::BottomRight: return 10;
    default: return 0;
  }
}

// The title bar's height already includes the top border, so the height gains only one side. A
// client of 100 x 50 gives 108 x 78 with edges and 100 x 74 without.
Size FrameLayout::outerFor(Size client, bool edges) {
  const int side = edges ? kBorder : 0;
  return Size{client.width + 2 * side, client.height + kTitle + side};
}

// Undoes outerFor, 108 x 78 becoming 100 x 50 again, except that a frame too small for any client
// still yields at least 1 x 1.
Size FrameLayout::clientFor(Size outer, bool edges) {
  const int side = edges ? kBorder : 0;
  return Size{std::max(1, outer.width - 2 * side), std::max(1, outer.height - kTitle - side)};
}

FrameLayout::FrameLayout(Size outer, int scale, bool edges, bool closeOnly, int scale120)
    : outer_(outer), scale_(std::max(1, scale)), edges_(edges) {
  // All lengths go through 120ths, so whole and fractional scales share one rounding. With
  // scale120 at 180 the 17-pixel button is (17 * 180 + 60) / 120 = 26, the half rounded up; with
  // 0, scale 2 gives a unit of 240 and exactly 34.
  const int unit = scale120 > 0 ? scale120 : scale_ * 120;
  // Logical lengths in buffer pixels, rounded as the buffer's size is.
  const auto px = [unit](int logical) { return (logical * unit + 60) / 120; };
  const int side = edges ? px(kBorder) : 0;
  const int title = px(kTitle);
  // The max keeps the rectangle from turning inside out in a window smaller than its own borders:
  // at width 3 with a side of 4, left and right are both 4 and the client is empty.
  client_ = Rect{side, title, std::max(side, outer.width - side), std::max(title, outer.height - side)};
  // The title starts below the top border, and partAt takes this top as the limit of the resize
  // strip.
  title_ = Rect{side, side, client_.right, title};
  const int button = px(kButton);
  // Centred between the top border and the client: (24 + 4 - 17) / 2 = 5 at scale 1. The buttons
  // are then placed from the right, each from the left edge of the one before; an outer width of
  // 108 puts close at 85, maximise at 66 and minimise at 47.
  const int top = (title + side - button) / 2;
  int right = client_.right - px(kButtonGap);
  close_ = Rect::fromSize(right - button, top, button, button);
  right = close_.left - px(kButtonGap);
  maximize_ = Rect::fromSize(right - button, top, button, button);
  right = maximize_.left - px(kButtonGap);
  minimize_ = Rect::fromSize(right - button, top, button, button);
  reach_ = px(kCornerReach);
  // Emptied only after the placing, so close sits in the same spot in every kind of window.
  if (closeOnly) maximize_ = minimize_ = Rect{};
}

Rect FrameLayout::button(FramePart which) const {
  switch (which) {
    case FramePart::Close: return close_;
    case FramePart::Maximize: return maximize_;
    case FramePart::Minimize: return minimize_;
    default: return {};
  }
}

// Goes from the outside in: client, corners, sides, buttons, and the title for whatever remains. A
// point outside the surface also answers Client, so that value means no part of the frame.
FramePart FrameLayout::partAt(Point p) const {
  if (!Rect::fromSize(0, 0, outer_.width, outer_.height).contains(p)) return FramePart::Client;
  if (client_.contains(p)) return FramePart::Client;
  if (edges_) {
    const int reach = reach_;
    const bool left = p.x < client_.left;
    const bool right = p.x >= client_.right;
    const bool top = p.y < title_.top;
    const bool bottom = p.y >= client_.bottom;
    const bool nearLeft = p.x < reach;
    const bool nearRight = p.x >= outer_.width - reach;
    const bool nearTop = p.y < reach;
    const bool nearBottom = p.y >= outer_.height - reach;
    // Corners come before sides because their points satisfy the side tests too. A point must be
    // on a border strip and within reach of the corner along it: in a 108 x 78 frame at scale 1,
    // (10, 2) and (2, 10) are TopLeft, (50, 2) is Top, and (10, 10) is past the strips and so
    // Title.
    if ((top && nearLeft) || (left && nearTop)) return FramePart::TopLeft;
    if ((top && nearRight) || (right && nearTop)) return FramePart::TopRight;
    if ((bottom && nearLeft) || (left && nearBottom)) return FramePart::BottomLeft;
    if ((bottom && nearRight) || (right && nearBottom)) return FramePart::BottomRight;
    if (top) return FramePart::Top;
    if (bottom) return FramePart::Bottom;
    if (left) return FramePart::Left;
    if (right) return FramePart::Right;
  }
  for (FramePart b : {FramePart::Close, FramePart::Maximize, FramePart::Minimize}) {
    if (button(b).contains(p)) return b;  // an absent button's rectangle is empty
  }
  return FramePart::Title;
}

namespace {
bool isButton(FramePart p) {
  return p == FramePart::Close || p == FramePart::Maximize || p == FramePart::Minimize;
}
}  // namespace

bool FrameButtons::press(FramePart part) {
  // Client stands for nothing armed. A press elsewhere on the frame also clears a button left
  // armed by an earlier press.
  armed_ = isButton(part) ? part : FramePart::Client;
  return armed_ != FramePart::Client;
}

FramePart FrameButtons::release(FramePart part) {
  const FramePart was = armed_;
  // Disarmed whatever the outcome, so one press gives at most one action.
  armed_ = FramePart::Client;
  return was != FramePart::Client && was == part ? was : FramePart::Client;
}

namespace {

// Rows of the outer surface from top on, as many as the image holds.
struct Band {
  PixelImage& image;
  int top;
};

void fill(Band band, const Rect& r, Rgb color) {
  PixelImage& image = band.image;
  // A rectangle on outer rows 15 to 25 in a band of 10 rows from 20 becomes rows -5 to 5, and
  // clipping leaves 0 to 5; the band before it paints the rest.
  const Rect c = r.translated(0, -band.top)
                     .intersected(Rect::fromSize(0, 0, image.width, image.height));
  for (int y = c.top; y < c.bottom; ++y) {
    std::fill_n(&image.at(c.left, y), c.width(), color);
  }
}

// The four strips lie inside r, so the outline never spreads beyond it; they overlap at the
// corners, in the same colour.
void outline(Band image, const Rect& r, int t, Rgb color) {
  fill(image, Rect{r.left, r.top, r.right, r.top + t}, color);
  fill(image, Rect{r.left, r.bottom - t, r.right, r.bottom}, color);
  fill(image, Rect{r.left, r.top, r.left + t, r.bottom}, color);
  fill(image, Rect{r.right - t, r.top, r.right, r.bottom}, color);
}

// The glyphs are drawn on a 17 x 17 grid of scale-sized cells, like the scroll bars'
// arrows: one cell thick, black on the button face.
void cell(Band image, const Rect& button, int s, int x, int y, Rgb color) {
  fill(image, Rect::fromSize(button.left + x * s, button.top + y * s, s, s), color);
}

void glyph(Band image, const Rect& b, FramePart which, bool maximized, int s, Rgb ink) {
  switch (which) {
    case FramePart::Close:
      for (int i = 0; i < 7; ++i) {
        // Two diagonals over columns and rows 5 to 11, crossing at cell (8, 8) when i is 3.
        cell(image, b, s, 5 + i, 5 + i, ink);
        cell(image, b, s, 11 - i, 5 + i, ink);
      }
      break;
    case FramePart::Minimize:
      for (int i = 0; i < 7; ++i) {
        cell(image, b, s, 5 + i, 11, ink);
        cell(image, b, s, 5 + i, 12, ink);
      }
      break;
    case FramePart::Maximize: {
      // Restore shows two stacked windows; maximise one.
      const auto box = [&](int x0, int y0, int n) {
        for (int i = 0; i < n; ++i) {
          cell(image, b, s, x0 + i, y0, ink);
          // The doubled top row stands for the little window's title bar.
          cell(image, b, s, x0 + i, y0 + 1, ink);
          cell(image, b, s, x0 + i, y0 + n - 1, ink);
          cell(image, b, s, x0, y0 + i, ink);
          cell(image, b, s, x0 + n - 1, y0 + i, ink);
        }
      };
      if (maximized) {
        // The boxes cover cells 7 to 12 by 4 to 9 and 4 to 9 by 7 to 12. Only outlines are drawn,
        // so both stay visible where they overlap.
        box(7, 4, 6);
        box(4, 7, 6);
      } else {
        box(5, 5, 7);
      }
      break;
    }
    default: break;
  }
}

}  // namespace

Rect captionArea(const FrameLayout& layout) {
  const int s = layout.scale();
  const Rect bar = layout.titleBar();
  Rect leftmost = layout.button(FramePart::Minimize);
  // A close-only frame has no minimise button, and the caption may then run up to the close
  // button.
  if (leftmost.empty()) leftmost = layout.button(FramePart::Close);
  return Rect{bar.left + 6 * s, bar.top, leftmost.left - 4 * s, bar.bottom};
}

Rgb captionColor(const FrameLook& look) {
  return look.active ? systemColorRgb(SystemColor::BtnText)
                     : systemColorRgb(SystemColor::BtnShadow);
}

void paintFrame(PixelImage& image, const FrameLayout& layout, const FrameLook& look) {
  paintFrame(image, 0, layout, look);
}

void paintFrame(PixelImage& rows, int top, const FrameLayout& layout, const FrameLook& look) {
  const Band image{rows, top};
  const int s = layout.scale();
  const Rgb face = systemColorRgb(SystemColor::BtnFace);
  const Rgb shadow = systemColorRgb(SystemColor::BtnShadow);
  const Rgb track = systemColorRgb(SystemColor::ScrollBar);
  const Rgb ink = systemColorRgb(SystemColor::BtnText);
  const Size outer = layout.outer();
  const Rect all = Rect::fromSize(0, 0, outer.width, outer.height);
  const Rect& client = layout.client();
  // Only the frame: the client's pixels are the layer's.
  const Rgb bar = look.active ? track : face;
  // Four strips that do not overlap: the top over the full width, the sides below it, and the
  // bottom between the sides. Without borders the last three are empty.
  fill(image, Rect{0, 0, outer.width, client.top}, bar);
  fill(image, Rect{0, client.top, client.left, outer.height}, bar);
  fill(image, Rect{client.right, client.top, outer.width, outer.height}, bar);
  fill(image, Rect{client.left, client.bottom, client.right, outer.height}, bar);
  if (client.left > 0) outline(image, all, s, shadow);
  // Where the title bar meets the client: seen even when the bar is the client's colour.
  fill(image, Rect{client.left, client.top - s, client.right, client.top}, shadow);
  for (FramePart b : {FramePart::Minimize, FramePart::Maximize, FramePart::Close}) {
    const Rect r = layout.button(b);
    // The glyph's cells are placed from the rectangle's corner alone, so an absent button would
    // still leave its marks on the frame.
    if (r.empty()) continue;
    fill(image, r, shadow);
    // Insetting the face by s leaves the shadow filled before as the button's border.
    fill(image, Rect{r.left + s, r.top + s, r.right - s, r.bottom - s},
         look.pressed == b ? track : face);
    glyph(image, r, b, look.maximized, s, look.active ? ink : shadow);
  }
}

}  // namespace tk::wayland
