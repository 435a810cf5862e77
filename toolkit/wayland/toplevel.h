// One xdg toplevel: the program's window or a message box.
//
// It asks for server-side decorations where the compositor offers them and draws its own
// frame (decoration.h) where it does not or answers client-side; follows configure events
// (size, maximised, activated) and the outputs the surface is on (its scale); and puts
// frames together in its buffers, committing when the loop is about to sleep. What it learns
// it posts as the layer's events, as it learns it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "decoration.h"
#include "output_scale.h"
#include "shm_buffers.h"
#include "toolkit/seam/backend.h"

struct wl_surface;
struct wl_seat;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_toplevel_decoration_v1;
struct wl_output;
struct wl_array;
struct wp_fractional_scale_v1;
struct wp_viewport;

namespace tk::wayland {

class Display;

// Draws a caption's text into the frame image, within area, in the colour, at the density
// the window is drawn at.
using CaptionPainter = std::function<void(PixelImage& image, const Rect& area,
                                          const std::string& text, Rgb color, int density)>;
// Takes a toplevel's events. Called from the connection's listeners: it must not wait on
// the connection.
using EventSink = std::function<void(const Event& event)>;

struct ToplevelOptions {
  std::string title;
  std::string appId;
  // Logical pixels. A window's size is its window geometry as designed: the outer size with
  // the program's own frame, the client's where the compositor draws the frame (which it
  // never measures out to the client). A box's (fixedSize) is its client size.
  Size size;
  bool fixedSize = false;   // a box: the compositor is asked not to resize it
  const class Toplevel* parent = nullptr;
  CaptionPainter caption;   // may be empty: no text in the title bar
};

class Toplevel {
 public:
  Toplevel(Display& display, EventSink post, WindowId id, const ToplevelOptions& options);
  ~Toplevel();
  Toplevel(const Toplevel&) = delete;
  Toplevel& operator=(const Toplevel&) = delete;

  // Waits until the compositor has said how it wants the window (its decorations and maybe
  // a size), it asked to close the window, or a quit signal came. The window is not on
  // screen until the first frame is committed.
  void awaitConfigure();
  void show(ShowState state);

  [[nodiscard]] WindowId id() const { return id_; }
  [[nodiscard]] wl_surface* surface() const { return surface_; }
  [[nodiscard]] xdg_toplevel* xdgToplevel() const { return toplevel_; }
  [[nodiscard]] Size clientSize() const;
  // The scale rounded up to a whole one, for what only comes in whole scales (cursors).
  [[nodiscard]] int scale() const { return scale_; }
  // The scale the window is drawn at, in 120ths, and the density its layout is for.
  [[nodiscard]] int scale120() const { return scale120_; }
  [[nodiscard]] int density() const { return densityAt(scale120_); }
  [[nodiscard]] bool ownFrame() const { return csd_; }
  [[nodiscard]] bool maximized() const { return maximized_; }

  // Client pixels into the next frame: area of a client-sized image (the box's face), or a
  // band of the layer's paint (its area in client coordinates, its rows packed).
  void put(const PixelImage& image, const Rect& area);
  void put(const PixelBand& band);
  // Memory of the next frame that a band of the client (area in client coordinates, of a
  // paint for a client of size paintedFor) can be painted into where it is, so that put()
  // need not copy it: whole rows of the buffer, as with the compositor's frame at the
  // window's size. nullptr where the band must be copied or will be dropped.
  [[nodiscard]] Rgb* bandInFrame(const Rect& area, Size paintedFor);
  // Commits the frame being put together, or an acknowledged configure, if there is one
  // and the client's pixels for the current size are in.
  void flush();

  // wl_surface.enter and leave.
  void enterOutput(OutputKey output);
  void leaveOutput(OutputKey output);
  void outputScaleChanged() { rescale(); }
  // A box's face drawn again at a new density brings its own size, in logical pixels.
  void resizeBox(Size logical);

  // Where a surface position (logical, as wl_pointer gives it) falls: the frame part, and
  // the client position in buffer pixels.
  struct Hit {
    FramePart part = FramePart::Client;
    Point client;
  };
  [[nodiscard]] Hit hit(double x, double y) const;
  // A press or release of an evdev button on the frame.
  void framePress(FramePart part, std::uint32_t button, std::uint32_t serial, wl_seat* seat,
                  double x, double y);
  void frameRelease(FramePart part, std::uint32_t button);

 private:
  static void onConfigure(void* data, xdg_surface* surface, std::uint32_t serial);
  static void onToplevelConfigure(void* data, xdg_toplevel* toplevel, std::int32_t width,
                                  std::int32_t height, wl_array* states);
  static void onClose(void* data, xdg_toplevel* toplevel);
  static void onDecoration(void* data, zxdg_toplevel_decoration_v1* d, std::uint32_t mode);
  static void onSurfaceEnter(void* data, wl_surface* surface, wl_output* output);
  static void onSurfaceLeave(void* data, wl_surface* surface, wl_output* output);
  static void onPreferredScale(void* data, wp_fractional_scale_v1* f, std::uint32_t scale);

  void apply(std::uint32_t serial);
  void relayout();
  void rescale();
  void paintFrame();
  void boundBoxSize();
  // Starts the next frame in a free buffer; false, and a repaint owed, when none is free.
  bool beginFrame();
  // The client's logical size for geometry_, held to what the outputs can show.
  void fitGeometry();
  void bufferFreed();
  void push(Event::Kind kind);
  [[nodiscard]] bool edges() const { return csd_ && !maximized_ && !fullscreen_; }
  [[nodiscard]] Size outerLogical() const;
  [[nodiscard]] Size outerBuffer() const;
  [[nodiscard]] FrameLayout layout() const;
  [[nodiscard]] Point clientOrigin() const;

  Display& display_;
  EventSink post_;
  WindowId id_;
  ToplevelOptions options_;
  wl_surface* surface_ = nullptr;
  xdg_surface* xdgSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  zxdg_toplevel_decoration_v1* decoration_ = nullptr;
  // Both or neither: where the compositor tells a fractional scale.
  wp_fractional_scale_v1* fractional_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  ShmBuffers buffers_;

  // What the compositor said in the configure sequence being received.
  Size pendingSize_;
  bool pendingMaximized_ = false;
  bool pendingFullscreen_ = false;
  bool pendingActivated_ = false;
  std::uint32_t pendingMode_ = 0;

  bool configured_ = false;
  bool closeAsked_ = false;
  bool starved_ = false;  // a paint found every buffer held: the whole window is owed
  bool shown_ = false;
  bool mapped_ = false;
  bool minimizeWhenMapped_ = false;
  bool csd_ = true;
  bool maximized_ = false;
  bool fullscreen_ = false;
  bool activated_ = false;
  Size normalGeometry_;  // logical window geometry when neither maximised nor fullscreen
  Size geometry_;        // the logical window geometry in effect, as configured
  Size clientLogical_;
  int scale_ = 1;
  int scale120_ = kScaleUnit;
  int preferred120_ = 0;  // the compositor's preferred fractional scale; 0 before it says
  int committedScale_ = 1;
  Size committedDestination_;  // the viewport's, last set, and the scale its source was for
  int committedView120_ = 0;
  Size committedOuter_;  // the size of the buffer last attached
  std::set<OutputKey> outputs_;
  bool needsCommit_ = false;     // an applied configure waits for a commit
  std::optional<std::uint32_t> ackSerial_;  // the configure to acknowledge with it
  Size sentGeometry_;            // the window geometry last asked for
  bool awaitingContent_ = true;  // the client's pixels at the current size are not in yet
  bool frameDirty_ = true;
  PixelImage frameBand_;  // rows of the frame being painted, kept between paints
  FrameButtons buttons_;
  ShowState reported_ = ShowState::Normal;
};

}  // namespace tk::wayland
