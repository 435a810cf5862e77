/*
 * Keeps windows, timers and message boxes in memory so that tests can drive the toolkit and look
 * at what it drew. Posted input waits in a queue until nextEvent hands it out. A paint takes two
 * calls in order: lendBand gives out memory, and putPixels takes that same band back and copies it
 * into the window's screen image. Breaking that order throws std::logic_error.
 */
#include "memory_backend.h"

#include <algorithm>
#include <stdexcept>

namespace testing_backend {

void MemoryBackend::postMove(tk::WindowId w, int x, int y, tk::ShiftState shift,
                             bool overWindow) {
  tk::Event e;
  e.kind = tk::Event::Kind::PointerMove;
  e.window = w;
  e.pos = {x, y};
  e.shift = shift;
  e.overWindow = overWindow;
  post(e);
}

void MemoryBackend::postButton(tk::WindowId w, tk::MouseButton b, bool down, int x, int y,
                               tk::ShiftState shift, bool overWindow) {
  tk::Event e;
  e.kind = down ? tk::Event::Kind::ButtonDown : tk::Event::Kind::ButtonUp;
  e.window = w;
  e.button = b;
  e.pos = {x, y};
  e.shift = shift;
  e.overWindow = overWindow;
  post(e);
}

// The recorded client size changes at once, while the event still waits in the queue. A band lent
// for the old size and put after this call therefore counts as stale.
void MemoryBackend::postResize(tk::WindowId w, int width, int height) {
  windows.at(w).client = {width, height};
  tk::Event e;
  e.kind = tk::Event::Kind::Resized;
  e.window = w;
  e.size = {width, height};
  post(e);
}

// Timers here only record their interval, so a tick reaches the loop when a test posts one.
void MemoryBackend::postTick(tk::TimerId t) {
  tk::Event e;
  e.kind = tk::Event::Kind::Timer;
  e.timer = t;
  post(e);
}

tk::WindowId MemoryBackend::mainWindow() const {
  for (const auto& [id, w] : windows)
    if (!w.applicationWindow) return id;
  throw std::logic_error("no main window");
}

tk::WindowId MemoryBackend::createApplicationWindow(const std::string& title,
                                                    const tk::PixelImage* icon) {
  WindowRecord r;
  r.applicationWindow = true;
  r.request.caption = title;
  r.request.icon = icon;
  windows[nextWindow_] = r;
  return nextWindow_++;
}

tk::WindowId MemoryBackend::createWindow(const tk::WindowRequest& request) {
  WindowRecord r;
  r.request = request;
  // No frame here: the client is the outer size.
  r.client = {request.outer.width(), request.outer.height()};
  r.screen.width = r.client.width;
  r.screen.height = r.client.height;
  r.screen.pixels.assign(static_cast<std::size_t>(r.client.width * r.client.height), 0);
  windows[nextWindow_] = r;
  return nextWindow_++;
}

void MemoryBackend::showWindow(tk::WindowId window, tk::ShowState state) {
  auto& r = windows.at(window);
  r.shown = true;
  r.state = state;
}

tk::PixelBand MemoryBackend::lendBand(tk::WindowId window, const tk::Rect& area,
                                      tk::Size client) {
  static_cast<void>(windows.at(window));  // a window that is not there fails the test
  // Intersecting leaves the area unchanged only if it lies inside the client: with a client 100
  // wide, a right edge of 101 is cut to 100 and the comparison fails.
  if (area.intersected(tk::Rect::fromSize(0, 0, client.width, client.height)) != area)
    throw std::logic_error("a band reaches outside the client it is painted for");
  try {
    lent_ = bandMemory_.lend(area);
  } catch (const std::invalid_argument& e) {
    throw std::logic_error(e.what());
  }
  lent_.client = client;
  return lent_;
}

void MemoryBackend::putPixels(tk::WindowId window, const tk::PixelBand& band) {
  if (band.pixels == nullptr || band.pixels != lent_.pixels || band.area != lent_.area)
    throw std::logic_error("a band that was not lent last");
  // Forgetting the loan makes a second put of the same band throw.
  lent_ = tk::PixelBand{};
  // Runs before the window is looked up and the sizes are compared, so a resize made in this hook
  // turns the band stale.
  if (onPut) onPut();
  auto& r = windows.at(window);
  if (band.client != r.client) {
    ++r.staleBands;
    return;
  }
  ++putCount;
  r.puts.push_back(band.area);
  // The screen image takes a new size only here, at the first accepted band after a resize. Going
  // from 100x80 to 120x60 keeps columns 0 to 99 of rows 0 to 59 and zeroes the rest.
  if (r.screen.width != r.client.width || r.screen.height != r.client.height) {
    // Like a window's bit gravity: what the sizes share stays.
    tk::PixelImage next{r.client.width, r.client.height,
                        std::vector<tk::Rgb>(static_cast<std::size_t>(r.client.width) *
                                             static_cast<std::size_t>(r.client.height))};
    for (int y = 0; y < std::min(next.height, r.screen.height); ++y)
      for (int x = 0; x < std::min(next.width, r.screen.width); ++x)
        next.at(x, y) = r.screen.at(x, y);
    r.screen = std::move(next);
  }
  const tk::Rect& a = band.area;
  // Band pixels are packed by row without padding: in an area 3 wide, the fourth value belongs to
  // the second row's left edge.
  const tk::Rgb* from = band.pixels;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x) r.screen.at(x, y) = *from++;
}

tk::TimerId MemoryBackend::createTimer(unsigned intervalMs) {
  if (refuseTimers) return 0;
  timers[nextTimer_] = intervalMs;
  return nextTimer_++;
}

void MemoryBackend::destroyWindow(tk::WindowId window) {
  windows.erase(window);
  // Events still queued for the window go too, so the loop is not handed one for a window that no
  // longer exists.
  queue.eraseIf([window](const tk::Event& e) { return e.window == window; });
}

bool MemoryBackend::nextEvent(tk::Event& event, bool wait) {
  if (queue.pop(event)) return true;
  if (!wait) return false;
  // A test that lets the loop wait with nothing queued would hang; end the loop instead.
  event = tk::Event{};
  event.kind = tk::Event::Kind::Quit;
  return true;
}

// Returns at once without calling the event handler it is given. The box is recorded first, so
// onBox already finds it in boxes.
void MemoryBackend::showMessageBox(const tk::BoxRequest& box,
                                   const std::function<void(const tk::Event&)>&) {
  boxes.push_back(box);
  if (onBox) onBox(box);
}

}  // namespace testing_backend
