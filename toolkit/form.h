// Top-level forms: a window with window-less controls, built from a stored description.
//
// The form routes pointer moves to the control under the pointer (or to the control that
// holds the capture), keeps the automatic scroll bars, collects invalid areas and paints
// them when the loop has nothing else to do.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"
#include "color.h"
#include "component.h"
#include "events.h"
#include "scrollbar.h"
#include "toolkit/seam/backend.h"

namespace tk {

class TControl;
class PublishedTable;

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;
  TColor Color = clWindowText;
  int Charset = 1;  // the default character set
};

class TForm : public TComponent {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  [[nodiscard]] const char* className() const override { return "TForm"; }
  // What a stored description reaches by name. A form class without one publishes nothing.
  [[nodiscard]] virtual const PublishedTable& published() const;
  bool readProperty(const StoredProperty& property) override;

  // --- properties -----------------------------------------------------------------------
  std::string Caption;
  TColor Color = clBtnFace;
  TFont Font;
  TMouseMoveEvent OnMouseMove;
  Rect Bounds = Rect::fromSize(0, 0, 320, 240);  // outer, in screen pixels
  int PixelsPerInch = 96;                         // the density the layout was designed at
  int DesignTextHeight = 13;                      // height of "0" in the font at that density

  // --- controls -------------------------------------------------------------------------
  [[nodiscard]] const std::vector<TControl*>& controls() const { return controls_; }
  void insertControl(TControl& control);
  void removeControl(TControl& control);
  // The visible, enabled control under a client point, last inserted first.
  [[nodiscard]] TControl* controlAt(Point client) const;
  // Where a control is now, in client coordinates, after scrolling.
  [[nodiscard]] Rect screenRect(const TControl& control) const;

  // --- reading --------------------------------------------------------------------------
  // Builds the form's components from the description filed under the form's class name.
  void loadDescription();
  // The same from a description given as text: parsed, read, and fitted to the screen's
  // density alike. Throws EReadError.
  void loadDescription(std::string_view text);
  // With the font fitted to the screen's density: moves and sizes the controls by the
  // measured text height against the designed one, always from the designed rectangles, so
  // that the layout at a density never depends on the densities it was at before.
  void scaleControls(int measuredTextHeight);
  // Fits the font to a density and scales the controls by the text height measured in it:
  // once after reading, and again whenever the window moves to a screen of another one.
  void fitToDensity(int density);

  // --- window ---------------------------------------------------------------------------
  [[nodiscard]] WindowId handle() const { return window_; }
  // Creates the system window, still hidden.
  void createWindow();
  void show(ShowState state);
  // Closing the main form ends the program.
  void Close();
  void handleEvent(const Event& event);

  // --- scrolling ------------------------------------------------------------------------
  [[nodiscard]] const ScrollBar& horzScrollBar() const { return hbar_; }
  [[nodiscard]] const ScrollBar& vertScrollBar() const { return vbar_; }
  // The part of the client window that controls and pointer moves use: without the bars.
  [[nodiscard]] Rect clientRect() const;
  [[nodiscard]] Size scrollRange() const;

  // --- pointer --------------------------------------------------------------------------
  // The control holding the pointer capture, or nullptr; capturedBySelf() for the form.
  [[nodiscard]] TControl* captureControl() const { return captureControl_; }
  [[nodiscard]] bool capturedBySelf() const { return captureSelf_; }
  void cancelCapture();
  void mouseMove(TShiftState shift, int x, int y);

  // --- painting -------------------------------------------------------------------------
  void invalidate() { invalidateRect(Rect::fromSize(0, 0, clientSize_.width, clientSize_.height)); }
  void invalidateRect(const Rect& area);
  void invalidateControl(const TControl& control);
  // A control is about to move, or to show or hide: its old place needs repainting.
  void controlMoved(const Rect& oldBounds);
  [[nodiscard]] const Rect& invalidArea() const { return invalid_; }
  // Paints what is invalid and hands it to the window. Does nothing when all is valid.
  void paintPending();
  // Repaints an area at once, band by band.
  void paintNow(const Rect& area);

 private:
  void pointerMove(const Event& event);
  void buttonDown(const Event& event);
  void buttonUp(const Event& event);
  void deliverMove(TControl* target, Point client, TShiftState shift);
  void resized(Size size);
  void layoutScrollBars();
  // Where the system draws the bars: their thickness; 0 where the form draws them.
  [[nodiscard]] int systemBarThickness() const;
  // Shows the bars' layout on the system's bars, where the system draws them.
  void showSystemBars();
  // Everything there is to see in the canvas's part of the window.
  void paintBand(Canvas& canvas, ColorResolution display);
  [[nodiscard]] ScrollBar* barAt(Point p);

  std::vector<TControl*> controls_;  // observers, in insertion order
  // Where a control belongs in the design and where the last scaling put it. A control
  // found anywhere else was moved by the program: its new place is its design from then on,
  // at the text height the layout had when it was moved.
  struct Placement {
    Rect design;
    int designTextHeight = 0;
    Rect placed;
  };
  std::map<const TControl*, Placement> placements_;
  int layoutTextHeight_ = 0;  // the text height the controls are laid out for; 0: the design's
  int storedFontHeight_ = 0;  // Font.Height as the description has it, before any fitting
  WindowId window_ = 0;
  Size clientSize_;  // the whole client window, bars included
  Rect invalid_;
  ScrollBar hbar_{ScrollBar::Orientation::Horizontal};
  ScrollBar vbar_{ScrollBar::Orientation::Vertical};
  ScrollBar* draggedBar_ = nullptr;
  TControl* captureControl_ = nullptr;
  bool captureSelf_ = false;
};

}  // namespace tk
