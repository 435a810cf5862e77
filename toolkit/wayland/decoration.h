// The frame the program draws around a window when the compositor draws none: a title bar
// with the caption and the minimise, maximise and close buttons, and a thin border to resize
// by. Layout, hit-testing, the buttons' press-and-release rule and the painting, all in
// buffer pixels, with no protocol in them; toplevel.* turns the answers into requests.
#pragma once

#include <cstdint>

#include "toolkit/seam/geometry.h"
#include "toolkit/seam/pixels.h"

namespace tk::wayland {

// What lies under a point of the outer surface.
enum class FramePart : std::uint8_t {
  Client,
  Title,
  Minimize,
  Maximize,
  Close,
  // The edges, named as xdg_toplevel.resize_edge numbers them.
  Top,
  Bottom,
  Left,
  TopLeft,
  BottomLeft,
  Right,
  TopRight,
  BottomRight,
};

// xdg_toplevel.resize_edge for an edge part; 0 for the others.
std::uint32_t resizeEdgeOf(FramePart part);

class FrameLayout {
 public:
  // In logical pixels at scale 1: the border around the client and the title bar above it
  // (its top border included), and the buttons' square side.
  static constexpr int kBorder = 4;
  static constexpr int kTitle = 24;
  static constexpr int kButton = 17;
  static constexpr int kButtonGap = 2;
  // How far from a corner along an edge a press still resizes both ways.
  static constexpr int kCornerReach = 16;

  // outer in buffer pixels; a maximised or tiled window has no side or bottom border to
  // resize by, only its title bar. A box has only the close button. At a fractional scale
  // (scale120, in 120ths; 0 for scale itself) the parts' sizes follow it and the lines
  // are scale (its integer part) thick.
  FrameLayout(Size outer, int scale, bool edges, bool closeOnly = false, int scale120 = 0);

  // The outer size in logical pixels that holds a client of the given logical size.
  static Size outerFor(Size client, bool edges);
  static Size clientFor(Size outer, bool edges);

  [[nodiscard]] Size outer() const { return outer_; }
  [[nodiscard]] int scale() const { return scale_; }
  [[nodiscard]] const Rect& client() const { return client_; }
  [[nodiscard]] const Rect& titleBar() const { return title_; }
  [[nodiscard]] Rect button(FramePart which) const;
  [[nodiscard]] FramePart partAt(Point p) const;

 private:
  Size outer_;
  int scale_;
  bool edges_;
  Rect client_;
  Rect title_;
  Rect close_, maximize_, minimize_;
  int reach_ = 0;
};

// The title-bar buttons act on release over the button that was pressed, as users expect:
// sliding off before letting go cancels.
class FrameButtons {
 public:
  // A left press on the frame; true when it armed a button (the caller must not start a
  // move or resize for it).
  bool press(FramePart part);
  // A left release over `part`; the button to act on, or Client for none.
  FramePart release(FramePart part);
  [[nodiscard]] FramePart armed() const { return armed_; }
  void cancel() { armed_ = FramePart::Client; }

 private:
  FramePart armed_ = FramePart::Client;
};

struct FrameLook {
  bool active = true;
  bool maximized = false;    // the maximise button shows restore
  FramePart pressed = FramePart::Client;  // a button drawn pushed in
};

// Paints everything of the frame but the caption's text into image, which is outer-sized.
void paintFrame(PixelImage& image, const FrameLayout& layout, const FrameLook& look);
// The same into a band of the outer surface: image holds its rows from top on, so that the
// frame of a large window is painted a few rows at a time.
void paintFrame(PixelImage& rows, int top, const FrameLayout& layout, const FrameLook& look);
// Where the caption's text goes: the title bar left of the buttons, inset.
Rect captionArea(const FrameLayout& layout);
// The caption's colour for the look.
Rgb captionColor(const FrameLook& look);

}  // namespace tk::wayland
