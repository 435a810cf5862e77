#include "wayland_backend.h"

#include <wayland-client.h>

#include <stdexcept>
#include <utility>

#include "create.h"
#include "toolkit/posix/process_info.h"
#include "toolkit/seam/errors.h"

namespace tk::wayland {

std::unique_ptr<Backend> createBackend() { return std::make_unique<WaylandBackend>(); }

WaylandBackend::WaylandBackend()
    : display_(sources_.quitSignals()),
      fonts_([] { return posix::programName(posix::commandLine()); }),
      seat_(display_, *this),
      appId_(posix::programName(posix::commandLine())) {
  display_.setOutputChanged(&WaylandBackend::outputChanged, this);
}

WaylandBackend::~WaylandBackend() {
  windows_.clear();
  wl_display_flush(display_.display());
}

template <class F>
void WaylandBackend::forEachToplevel(F f) {
  for (auto& [id, t] : windows_) f(*t);
  if (modal_.box != nullptr) f(modal_.box->toplevel());
}

void WaylandBackend::outputChanged(void* data, OutputKey output, bool gone) {
  static_cast<WaylandBackend*>(data)->forEachToplevel([&](Toplevel& t) {
    if (gone) {
      t.leaveOutput(output);
    } else {
      t.outputScaleChanged();
    }
  });
}

// --- screen -------------------------------------------------------------------------------

int WaylandBackend::screenDensity() {
  // Before any window is on an output, the densest output decides, as it does for the
  // first frame of a window.
  if (!windows_.empty()) return windows_.begin()->second->density();
  return kDensityAtScale1 * display_.bufferScaleFor({});
}

Size WaylandBackend::screenSize() const {
  // Output modes come in the round trip that the first density question makes.
  return display_.knownScales().largestMode();
}

int WaylandBackend::textHeight(const FontRequest& font) {
  return fonts_.open(font, font.height == 0 ? screenDensity() : 96).height();
}

CaptionPainter WaylandBackend::captionPainter() {
  return [this](PixelImage& image, const Rect& area, const std::string& text, Rgb color,
                int density) {
    drawn::Font& font = drawn::messageBoxFont(fonts_, density);
    const Point origin{area.left, area.top + (area.height() - font.height()) / 2};
    font.draw(image, origin, text, color, area);
  };
}

ShowState WaylandBackend::startupShowState() {
  return posix::showStateFromArguments(posix::commandLine());
}

// --- windows ------------------------------------------------------------------------------

WindowId WaylandBackend::createApplicationWindow(const std::string&, const PixelImage*) {
  // Wayland has no window that is never shown: the task bar finds the program by app_id.
  applicationWindow_ = nextId_++;
  return applicationWindow_;
}

WindowId WaylandBackend::createWindow(const WindowRequest& request) {
  ToplevelOptions options;
  options.title = request.caption;
  options.appId = appId_;
  // The compositor places the window; only the size is the program's to ask for.
  options.size = Size{request.outer.width(), request.outer.height()};
  options.caption = captionPainter();
  const WindowId id = nextId_++;
  auto t = std::make_unique<Toplevel>(
      display_, [this](const Event& e) { dispatch(e); }, id, options);
  t->awaitConfigure();
  windows_.emplace(id, std::move(t));
  return id;
}

void WaylandBackend::showWindow(WindowId window, ShowState state) {
  if (Toplevel* t = find(window)) t->show(state);
}

void WaylandBackend::destroyWindow(WindowId window) {
  if (window == applicationWindow_) applicationWindow_ = 0;
  windows_.erase(window);
  queue_.eraseIf([window](const Event& e) { return e.window == window; });
}

Size WaylandBackend::clientSize(WindowId window) const {
  const Toplevel* t = find(window);
  return t != nullptr ? t->clientSize() : Size{};
}

PixelBand WaylandBackend::lendBand(WindowId window, const Rect& area, Size client) {
  // Whole rows of the frame are painted where they are; any other band in ordinary memory,
  // copied into the frame at putPixels. Either way putPixels makes the pixels opaque, as
  // weston wants the X byte.
  if (Toplevel* t = find(window)) {
    if (area.width() * area.height() <= kMaxBandPixels) {
      if (Rgb* inFrame = t->bandInFrame(area, client)) return PixelBand{area, inFrame, client};
    }
  }
  try {
    PixelBand band = bands_.lend(area);
    band.client = client;
    return band;
  } catch (const std::invalid_argument&) {
    throw EOutOfResources("Out of memory for the window's pixels");
  }
}

void WaylandBackend::putPixels(WindowId window, const PixelBand& band) {
  if (Toplevel* t = find(window)) t->put(band);
}

Toplevel* WaylandBackend::find(WindowId window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.get();
}

Toplevel* WaylandBackend::find(wl_surface* surface) const {
  for (const auto& [id, t] : windows_) {
    if (t->surface() == surface) return t.get();
  }
  return nullptr;
}

// --- the road -----------------------------------------------------------------------------

// Every report of the seat's takes this road, and with dispatch every event of the program's
// windows, in the loop and in a box's. While a box is up it is modal to all of the program's
// windows: the box takes all input and they take none, their exposures and new sizes go to
// the box's repaint at once, and the rest waits in the queue until the box is gone.
void WaylandBackend::seatInput(const SeatInput& input) {
  if (modal_.repaint != nullptr) {
    if (modal_.box != nullptr && input.surface == modal_.box->toplevel().surface()) {
      modal_.box->input(input, seat_);
    }
    return;
  }
  if (Toplevel* t = find(input.surface)) windowInput(*t, input);
}

void WaylandBackend::dispatch(const Event& event) {
  if (modal_.repaint != nullptr &&
      (event.kind == Event::Kind::Expose || event.kind == Event::Kind::Resized)) {
    if (*modal_.repaint) (*modal_.repaint)(event);
    return;
  }
  queue_.push(event);
}

bool WaylandBackend::overClient(const Toplevel& t, const Toplevel::Hit& hit) const {
  const Size c = t.clientSize();
  return hit.part == FramePart::Client &&
         Rect::fromSize(0, 0, c.width, c.height).contains(hit.client);
}

void WaylandBackend::windowInput(Toplevel& t, const SeatInput& input) {
  switch (input.kind) {
    case SeatInput::Kind::Pointer: {
      const Toplevel::Hit hit = t.hit(input.x, input.y);
      seat_.showCursor(cursorNameFor(hit.part), t.scale());
      if (auto e = pointer_.move(t.id(), hit.client, overClient(t, hit))) dispatch(*e);
      break;
    }
    case SeatInput::Kind::PointerLeft:
      if (auto e = pointer_.leave(t.id())) dispatch(*e);
      break;
    case SeatInput::Kind::Button: {
      const Toplevel::Hit hit = t.hit(input.x, input.y);
      const bool over = overClient(t, hit);
      if (auto e = pointer_.button(t.id(), mouseButtonOf(input.code), input.down, hit.client,
                                   over)) {
        dispatch(*e);
      } else if (!input.down) {
        t.frameRelease(hit.part, input.code);
      } else if (!over) {
        t.framePress(hit.part, input.code, input.serial, seat_.seat(), input.x, input.y);
      }
      break;
    }
    case SeatInput::Kind::Key:
      break;  // only a box takes keys
  }
}

// --- the loop -----------------------------------------------------------------------------

void WaylandBackend::flushAll() {
  forEachToplevel([](Toplevel& t) { t.flush(); });
}

void WaylandBackend::waitForReady(int timeoutMs) {
  flushAll();
  pollFds_.resize(1);  // keeps its capacity: no allocation once the set of timers settles
  sources_.addPollFds(pollFds_);
  display_.wait(pollFds_, timeoutMs);
  sources_.noteReady(pollFds_, 1);
}

bool WaylandBackend::nextEvent(Event& event, bool wait) {
  bool looked = false;
  for (;;) {
    if (queue_.pop(event)) return true;
    if (sources_.take(event)) return true;
    if (!wait) {
      // Nothing known to be waiting; one look without sleeping tells for sure.
      if (looked) {
        flushAll();
        return false;
      }
      looked = true;
      waitForReady(0);
      continue;
    }
    waitForReady(-1);
  }
}

// --- boxes --------------------------------------------------------------------------------

void WaylandBackend::showMessageBox(const BoxRequest& box,
                                    const std::function<void(const Event&)>& repaint) {
  pointer_.reset();
  // Modal from here on, while the box's window is made too; put back however the box ends.
  struct Restore {
    Modal& slot;
    Modal outer;
    ~Restore() { slot = outer; }
  } restore{modal_, std::exchange(modal_, Modal{&repaint, nullptr})};
  MessageBox shown(display_, fonts_, box, appId_, find(box.owner), captionPainter());
  modal_.box = &shown;
  while (!shown.done()) {
    flushAll();
    pollFds_.resize(1);
    if (sources_.quitFd() >= 0) pollFds_.push_back(pollfd{sources_.quitFd(), POLLIN, 0});
    display_.wait(pollFds_, -1);
    shown.takeEvents();
    // A termination signal stays pending for the main loop, which then quits.
    if (pollFds_.size() > 1 && (pollFds_[1].revents & POLLIN) != 0) break;
  }
  // The box ran a loop of its own: whatever it left waiting must be looked at again.
  sources_.lookAgain();
}

}  // namespace tk::wayland
