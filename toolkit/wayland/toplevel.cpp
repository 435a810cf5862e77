#include "toplevel.h"

#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <utility>

#include "display.h"
#include "fractional-scale-client.h"
#include "pointer_rules.h"
#include "toolkit/seam/errors.h"
#include "viewporter-client.h"
#include "xdg-decoration-client.h"
#include "xdg-shell-client.h"

namespace tk::wayland {

namespace {
// A configured size beyond this is not a window this program can draw.
constexpr std::int32_t kMaxLogical = 16384;
}  // namespace

void Toplevel::onConfigure(void* data, xdg_surface*, std::uint32_t serial) {
  static_cast<Toplevel*>(data)->apply(serial);
}

void Toplevel::onToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width,
                                   std::int32_t height, wl_array* states) {
  auto* self = static_cast<Toplevel*>(data);
  // 0 (or nonsense) leaves the size to the client.
  const bool sized = width > 0 && height > 0 && width <= kMaxLogical && height <= kMaxLogical;
  // An empty size makes apply() fall back on normalGeometry_.
  self->pendingSize_ = sized ? Size{width, height} : Size{};
  // Each configure lists the complete set of states, so one that is not named has ended.
  self->pendingMaximized_ = self->pendingFullscreen_ = self->pendingActivated_ = false;
  const auto* begin = static_cast<const std::uint32_t*>(states->data);
  const std::size_t count = states->size / sizeof(std::uint32_t);
  for (std::size_t i = 0; i < count; ++i) {
    switch (begin[i]) {
      case XDG_TOPLEVEL_STATE_MAXIMIZED: self->pendingMaximized_ = true; break;
      case XDG_TOPLEVEL_STATE_FULLSCREEN: self->pendingFullscreen_ = true; break;
      case XDG_TOPLEVEL_STATE_ACTIVATED: self->pendingActivated_ = true; break;
      default: break;
    }
  }
}

void Toplevel::onClose(void* data, xdg_toplevel*) {
  auto* self = static_cast<Toplevel*>(data);
  self->closeAsked_ = true;
  self->push(Event::Kind::CloseRequest);
}

void Toplevel::onDecoration(void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode) {
  // Takes effect with the next xdg_surface configure, together with the size that belongs to it.
  static_cast<Toplevel*>(data)->pendingMode_ = mode;
}

void Toplevel::onSurfaceEnter(void* data, wl_surface*, wl_output* output) {
  static_cast<Toplevel*>(data)->enterOutput(reinterpret_cast<OutputKey>(output));
}

void Toplevel::onSurfaceLeave(void* data, wl_surface*, wl_output* output) {
  static_cast<Toplevel*>(data)->leaveOutput(reinterpret_cast<OutputKey>(output));
}

void Toplevel::onPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
  auto* self = static_cast<Toplevel*>(data);
  const int sane = saneFractionalScale(scale);
  if (sane == 0) return;
  self->preferred120_ = sane;
  self->rescale();
}

Toplevel::Toplevel(Display& display, EventSink post, WindowId id, const ToplevelOptions& options)
    : display_(display), post_(std::move(post)), id_(id), options_(options),
      buffers_(display, [this] { bufferFreed(); }) {
  static const wl_surface_listener surfaceListener{&Toplevel::onSurfaceEnter,
                                                   &Toplevel::onSurfaceLeave};
  static const xdg_surface_listener xdgSurfaceListener{&Toplevel::onConfigure};
  // Bound at version 1: the later events never come.
  static const xdg_toplevel_listener toplevelListener{&Toplevel::onToplevelConfigure,
                                                      &Toplevel::onClose, nullptr, nullptr};
  static const zxdg_toplevel_decoration_v1_listener decorationListener{&Toplevel::onDecoration};
  static const wp_fractional_scale_v1_listener fractionalListener{&Toplevel::onPreferredScale};

  // The protocol's buffer scale is 1 until set_buffer_scale says otherwise.
  scale_ = display.bufferScaleFor({});
  scale120_ = scale_ * kScaleUnit;
  normalGeometry_ = geometry_ = options.size;
  clientLogical_ = options.fixedSize ? options.size : FrameLayout::clientFor(options.size, true);

  surface_ = wl_compositor_create_surface(display.compositor());
  wl_surface_add_listener(surface_, &surfaceListener, this);
  xdgSurface_ = xdg_wm_base_get_xdg_surface(display.wmBase(), surface_);
  xdg_surface_add_listener(xdgSurface_, &xdgSurfaceListener, this);
  if (display.fractionalScales() != nullptr) {
    fractional_ =
        wp_fractional_scale_manager_v1_get_fractional_scale(display.fractionalScales(), surface_);
    wp_fractional_scale_v1_add_listener(fractional_, &fractionalListener, this);
    viewport_ = wp_viewporter_get_viewport(display.viewporter(), surface_);
  }
  toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
  xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
  if (options.parent != nullptr) xdg_toplevel_set_parent(toplevel_, options.parent->toplevel_);
  xdg_toplevel_set_title(toplevel_, options.title.c_str());
  xdg_toplevel_set_app_id(toplevel_, options.appId.c_str());
  if (display.decorationManager() != nullptr) {
    decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(display.decorationManager(),
                                                                      toplevel_);
    zxdg_toplevel_decoration_v1_add_listener(decoration_, &decorationListener, this);
    zxdg_toplevel_decoration_v1_set_mode(decoration_,
                                         ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
  csd_ = decoration_ == nullptr;  // until the compositor answers the request
  if (options.fixedSize) boundBoxSize();
  // The first commit carries no buffer: it asks for the first configure.
  wl_surface_commit(surface_);
}

Toplevel::~Toplevel() {
  if (decoration_ != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration_);
  xdg_toplevel_destroy(toplevel_);
  xdg_surface_destroy(xdgSurface_);
  if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
  if (fractional_ != nullptr) wp_fractional_scale_v1_destroy(fractional_);
  wl_surface_destroy(surface_);
}

// A box is not to be resized: its geometry, with or without the program's own frame.
void Toplevel::boundBoxSize() {
  // The limits apply to the window geometry, which includes the frame when the program draws it,
  // so they are set again when the decoration mode flips.
  const Size bound = csd_ ? FrameLayout::outerFor(options_.size, true) : options_.size;
  xdg_toplevel_set_min_size(toplevel_, bound.width, bound.height);
  xdg_toplevel_set_max_size(toplevel_, bound.width, bound.height);
}

void Toplevel::awaitConfigure() {
  // A compositor that never configures leaves the window unshown; the close it may send
  // instead, or a quit signal, goes on to the loop, which ends the program.
  display_.waitUntil([this] { return configured_ || closeAsked_; });
}

bool Toplevel::beginFrame() {
  try {
    if (buffers_.begin(outerBuffer())) return true;
  } catch (const EOutOfResources&) {
    // The layer says so in a box; behind it the window goes back to its designed size,
    // which it can draw, so that the box does not come back for every paint.
    if (!options_.fixedSize && geometry_ != options_.size) {
      normalGeometry_ = geometry_ = options_.size;
      fitGeometry();
      relayout();
      push(Event::Kind::Resized);
    }
    throw;
  }
  starved_ = true;
  return false;
}

void Toplevel::bufferFreed() {
  if (!starved_) return;
  // What was painted while every buffer was held went nowhere: all of it again.
  starved_ = false;
  frameDirty_ = true;
  push(Event::Kind::Expose);
}

void Toplevel::push(Event::Kind kind) {
  Event e;
  e.kind = kind;
  e.window = id_;
  switch (kind) {
    case Event::Kind::Resized: e.size = clientSize(); break;
    case Event::Kind::StateChanged: e.show = reported_; break;
    case Event::Kind::DensityChanged: e.code = density(); break;
    case Event::Kind::Expose:
      e.area = Rect::fromSize(0, 0, clientSize().width, clientSize().height);
      break;
    default: break;
  }
  post_(e);
}

Size Toplevel::outerLogical() const {
  return csd_ ? FrameLayout::outerFor(clientLogical_, edges()) : clientLogical_;
}

Size Toplevel::outerBuffer() const { return toBuffer120(outerLogical(), scale120_); }

Size Toplevel::clientSize() const {
  // Inside the program's own frame the client is what the frame leaves of the buffer: at a
  // fractional scale the rounded parts need not add up to the rounded client.
  if (!csd_) return toBuffer120(clientLogical_, scale120_);
  const Rect c = layout().client();
  return Size{c.width(), c.height()};
}

FrameLayout Toplevel::layout() const {
  return FrameLayout(outerBuffer(), std::max(1, scale120_ / kScaleUnit), edges(),
                     options_.fixedSize, scale120_);
}

void Toplevel::apply(std::uint32_t serial) {
  const Size before = clientSize();
  const Size outerBefore = outerBuffer();
  const bool wasCsd = csd_;
  csd_ = decoration_ == nullptr || pendingMode_ != ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
  const bool lookChanged = activated_ != pendingActivated_ || maximized_ != pendingMaximized_ ||
                           wasCsd != csd_;
  maximized_ = pendingMaximized_;
  fullscreen_ = pendingFullscreen_;
  activated_ = pendingActivated_;
  if (options_.fixedSize) {
    clientLogical_ = options_.size;
    if (wasCsd != csd_) boundBoxSize();
  } else {
    // The configured size is the window geometry: the outer one where the program draws
    // the frame, the client where the compositor does. When the decoration mode flips, the
    // geometry stays, so sway's echo of it (with the new mode) changes nothing.
    const bool sized = pendingSize_.width > 0;
    if (sized && !maximized_ && !fullscreen_) normalGeometry_ = pendingSize_;
    geometry_ = sized ? pendingSize_ : normalGeometry_;
    fitGeometry();
  }
  // Acknowledged with the commit that follows: of a storm of configures only the last
  // needs it, and a request for each would fill the socket the compositor is not reading.
  ackSerial_ = serial;
  configured_ = true;
  needsCommit_ = true;
  if (lookChanged) frameDirty_ = true;
  relayout();
  if (clientSize() != before) {
    push(Event::Kind::Resized);
  } else if (outerBuffer() != outerBefore) {
    // Only the frame changed (it came or went): the new buffer needs the client's pixels
    // all the same.
    push(Event::Kind::Expose);
  }
  const ShowState now = maximized_ ? ShowState::Maximized : ShowState::Normal;
  if (now != reported_) {
    reported_ = now;
    push(Event::Kind::StateChanged);
  }
}

void Toplevel::fitGeometry() {
  const Size extent = display_.drawableExtent();
  const Size shown{std::min(geometry_.width, std::max(1, extent.width / scale_)),
                   std::min(geometry_.height, std::max(1, extent.height / scale_))};
  clientLogical_ = csd_ ? FrameLayout::clientFor(shown, edges()) : shown;
}

// After any change of size, scale or decoration mode.
void Toplevel::relayout() {
  if (committedOuter_ != outerBuffer() || !mapped_) {
    awaitingContent_ = true;
    frameDirty_ = true;
  }
}

void Toplevel::rescale() {
  // Once the compositor has said a fractional scale, it alone decides: the outputs' whole
  // scales are what it rounds to for clients that cannot do better.
  const int next =
      preferred120_ > 0 ? preferred120_ : display_.bufferScaleFor(outputs_) * kScaleUnit;
  if (next == scale120_) return;
  scale120_ = next;
  scale_ = (next + kScaleUnit - 1) / kScaleUnit;
  if (!options_.fixedSize && configured_) fitGeometry();
  relayout();
  push(Event::Kind::DensityChanged);
  push(Event::Kind::Resized);
}

void Toplevel::resizeBox(Size logical) {
  if (!options_.fixedSize || logical == options_.size || logical.width <= 0 ||
      logical.height <= 0) {
    return;
  }
  const Size before = clientSize();
  options_.size = logical;
  clientLogical_ = logical;
  boundBoxSize();
  relayout();
  if (clientSize() != before) push(Event::Kind::Resized);
}

void Toplevel::enterOutput(OutputKey output) {
  if (!display_.isOutput(output)) return;
  outputs_.insert(output);
  rescale();
}

void Toplevel::leaveOutput(OutputKey output) {
  outputs_.erase(output);
  // Off every output the window keeps the scale it has: nothing shows it anyway.
  if (!outputs_.empty()) rescale();
}

void Toplevel::show(ShowState state) {
  // The first call just opens the gate in flush(), which maps the window with its first buffer.
  // Minimizing waits for that moment; later calls ask the compositor directly.
  if (!shown_) {
    shown_ = true;
    // Asked after the first configure: before it, compositors take no state requests.
    if (state == ShowState::Maximized) xdg_toplevel_set_maximized(toplevel_);
    if (state == ShowState::Minimized) minimizeWhenMapped_ = true;
    return;
  }
  switch (state) {
    case ShowState::Minimized: xdg_toplevel_set_minimized(toplevel_); break;
    case ShowState::Maximized: xdg_toplevel_set_maximized(toplevel_); break;
    case ShowState::Normal:
      // xdg-shell has no request to undo minimizing, so leaving the maximized state is all that
      // can be asked for.
      if (maximized_) xdg_toplevel_unset_maximized(toplevel_);
      break;
  }
}

Point Toplevel::clientOrigin() const {
  if (!csd_) return Point{};
  const Rect c = layout().client();
  return Point{c.left, c.top};
}

void Toplevel::put(const PixelImage& image, const Rect& area) {
  const Size client = clientSize();
  if (image.width != client.width || image.height != client.height || !beginFrame()) return;
  buffers_.copy(image, area, clientOrigin());
  awaitingContent_ = false;
}

Rgb* Toplevel::bandInFrame(const Rect& area, Size paintedFor) {
  const Size client = clientSize();
  if (paintedFor != client ||
      area.intersected(Rect::fromSize(0, 0, client.width, client.height)) != area) {
    return nullptr;
  }
  const Point o = clientOrigin();
  const Size outer = outerBuffer();
  if (o.x != 0 || area.left != 0 || area.width() != outer.width || !beginFrame()) return nullptr;
  return buffers_.rowsOf(area.translated(o.x, o.y));
}

void Toplevel::put(const PixelBand& band) {
  // A paint for a size the window no longer has: the Resized event on its way brings a
  // paint of the whole new client.
  const Size client = clientSize();
  if (band.client != client || band.pixels == nullptr || band.area.empty() || !beginFrame())
    return;
  const Point o = clientOrigin();
  const Rect inFrame = band.area.translated(o.x, o.y);
  if (buffers_.rowsOf(inFrame) == band.pixels) {
    buffers_.paintedInPlace(inFrame);
    awaitingContent_ = false;
    return;
  }
  const Rect inClient = band.area.intersected(Rect::fromSize(0, 0, client.width, client.height));
  if (inClient.empty()) return;
  const auto stride = static_cast<std::size_t>(band.area.width());
  const Rgb* first = band.pixels +
                     static_cast<std::size_t>(inClient.top - band.area.top) * stride +
                     static_cast<std::size_t>(inClient.left - band.area.left);
  buffers_.copyRows(first, stride, inClient.translated(o.x, o.y));
  awaitingContent_ = false;
}

void Toplevel::paintFrame() {
  const FrameLayout l = layout();
  const Size outer = l.outer();
  const Rect& c = l.client();
  const FrameLook look{activated_, maximized_, buttons_.armed()};
  const std::array<Rect, 4> parts{Rect{0, 0, outer.width, c.top},
                                  Rect{0, c.top, c.left, outer.height},
                                  Rect{c.right, c.top, outer.width, outer.height},
                                  Rect{c.left, c.bottom, c.right, outer.height}};
  // The title bar in one band, for the caption's sake; below it, bands of a bounded size,
  // so that the frame's memory never grows with the window.
  const int rows = std::max(1, Backend::kMaxBandPixels / std::max(1, outer.width));
  for (int top = 0; top < outer.height;) {
    const int bottom = top == 0 && c.top > 0 ? c.top : std::min(outer.height, top + rows);
    const int height = bottom - top;
    const std::size_t pixels =
        static_cast<std::size_t>(outer.width) * static_cast<std::size_t>(height);
    if (frameBand_.pixels.size() < pixels) frameBand_.pixels.resize(pixels);
    frameBand_.width = outer.width;
    frameBand_.height = height;
    wayland::paintFrame(frameBand_, top, l, look);
    if (top == 0 && options_.caption) {
      options_.caption(frameBand_, captionArea(l), options_.title, captionColor(look), density());
    }
    const Rect band{0, top, outer.width, bottom};
    for (const Rect& part : parts) {
      const Rect r = part.intersected(band);
      if (!r.empty()) buffers_.copy(frameBand_, r.translated(0, -top), Point{0, top});
    }
    top = bottom;
  }
}

void Toplevel::flush() {
  if (!configured_ || !shown_ || awaitingContent_) return;
  if (csd_ && frameDirty_) {
    if (!beginFrame()) return;
    paintFrame();
  }
  frameDirty_ = false;
  if (!buffers_.started() && !needsCommit_) return;
  if (buffers_.started()) {
    // A fractional scale draws a buffer of scale 1 that the viewport maps onto the logical
    // size; a whole one says its scale and needs no viewport.
    const bool viewported = viewport_ != nullptr && preferred120_ > 0;
    const int bufferScale = viewported ? 1 : scale_;
    if (committedScale_ != bufferScale) {
      wl_surface_set_buffer_scale(surface_, bufferScale);
      committedScale_ = bufferScale;
    }
    const Size destination = viewported ? outerLogical() : Size{};
    if (viewport_ != nullptr &&
        (destination != committedDestination_ || committedView120_ != scale120_)) {
      if (viewported) {
        const auto exact = [this](int logical) {
          return wl_fixed_from_double(static_cast<double>(logical) * scale120_ / kScaleUnit);
        };
        wp_viewport_set_source(viewport_, 0, 0, exact(destination.width),
                               exact(destination.height));
        wp_viewport_set_destination(viewport_, destination.width, destination.height);
      } else {
        wp_viewport_set_source(viewport_, wl_fixed_from_int(-1), wl_fixed_from_int(-1),
                               wl_fixed_from_int(-1), wl_fixed_from_int(-1));
        wp_viewport_set_destination(viewport_, -1, -1);
      }
      committedDestination_ = destination;
      committedView120_ = scale120_;
    }
    committedOuter_ = buffers_.size();
    buffers_.attach(surface_);
  }
  // Both take effect with the commit, so they are asked for only now, once however many
  // configures came since the last one.
  if (const Size geometry = outerLogical(); geometry != sentGeometry_) {
    xdg_surface_set_window_geometry(xdgSurface_, 0, 0, geometry.width, geometry.height);
    sentGeometry_ = geometry;
  }
  if (ackSerial_) {
    xdg_surface_ack_configure(xdgSurface_, *ackSerial_);
    ackSerial_.reset();
  }
  wl_surface_commit(surface_);
  needsCommit_ = false;
  if (!mapped_) {
    mapped_ = true;
    if (minimizeWhenMapped_) xdg_toplevel_set_minimized(toplevel_);
  }
}

Toplevel::Hit Toplevel::hit(double x, double y) const {
  const Point p{toBuffer120(x, scale120_), toBuffer120(y, scale120_)};
  if (!csd_) return Hit{FramePart::Client, p};
  const FrameLayout l = layout();
  return Hit{l.partAt(p), Point{p.x - l.client().left, p.y - l.client().top}};
}

// Takes x and y in logical pixels, as the window menu request wants them, unlike the buffer pixels
// of hit(). The serial must be that of the press, or the compositor may refuse the request.
void Toplevel::framePress(FramePart part, std::uint32_t button, std::uint32_t serial,
                          wl_seat* seat, double x, double y) {
  if (button == kButtonRight && part == FramePart::Title) {
    xdg_toplevel_show_window_menu(toplevel_, seat, serial, static_cast<std::int32_t>(x),
                                  static_cast<std::int32_t>(y));
    return;
  }
  if (button != kButtonLeft) return;
  // A frame button is just armed here and drawn so; its action waits for frameRelease().
  if (buttons_.press(part)) {
    frameDirty_ = true;
  } else if (part == FramePart::Title) {
    xdg_toplevel_move(toplevel_, seat, serial);
  } else if (const std::uint32_t edge = resizeEdgeOf(part); edge != 0 && !options_.fixedSize) {
    xdg_toplevel_resize(toplevel_, seat, serial, edge);
  }
}

void Toplevel::frameRelease(FramePart part, std::uint32_t button) {
  // An armed part of Client stands for no armed button, so this release has nothing to finish.
  if (button != kButtonLeft || buttons_.armed() == FramePart::Client) return;
  // Set whatever the outcome, so that the pressed look goes away even when no action follows.
  frameDirty_ = true;
  switch (buttons_.release(part)) {
    // Takes the same path as the compositor's close, so the owner has one event to handle.
    case FramePart::Close: push(Event::Kind::CloseRequest); break;
    case FramePart::Maximize:
      if (maximized_) {
        xdg_toplevel_unset_maximized(toplevel_);
      } else {
        xdg_toplevel_set_maximized(toplevel_);
      }
      break;
    case FramePart::Minimize: xdg_toplevel_set_minimized(toplevel_); break;
    default: break;
  }
}

}  // namespace tk::wayland
