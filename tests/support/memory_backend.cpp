#include "memory_backend.h"

#include <stdexcept>

namespace testing_backend {

void MemoryBackend::postMove(tk::WindowId w, int x, int y, tk::ShiftState shift) {
  tk::Event e;
  e.kind = tk::Event::Kind::PointerMove;
  e.window = w;
  e.pos = {x, y};
  e.shift = shift;
  post(e);
}

void MemoryBackend::postButton(tk::WindowId w, tk::MouseButton b, bool down, int x, int y) {
  tk::Event e;
  e.kind = down ? tk::Event::Kind::ButtonDown : tk::Event::Kind::ButtonUp;
  e.window = w;
  e.button = b;
  e.pos = {x, y};
  post(e);
}

void MemoryBackend::postResize(tk::WindowId w, int width, int height) {
  windows.at(w).client = {width, height};
  tk::Event e;
  e.kind = tk::Event::Kind::Resized;
  e.window = w;
  e.size = {width, height};
  post(e);
}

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

void MemoryBackend::putPixels(tk::WindowId window, const tk::PixelImage& image,
                              const tk::Rect& area) {
  if (onPut) onPut();
  auto& r = windows.at(window);
  ++putCount;
  r.puts.push_back(area);
  if (r.screen.width != image.width || r.screen.height != image.height) r.screen = image;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) r.screen.at(x, y) = image.at(x, y);
}

tk::TimerId MemoryBackend::createTimer(unsigned intervalMs) {
  if (refuseTimers) return 0;
  timers[nextTimer_] = intervalMs;
  return nextTimer_++;
}

void MemoryBackend::destroyWindow(tk::WindowId window) {
  windows.erase(window);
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

void MemoryBackend::showMessageBox(const tk::BoxRequest& box,
                                   const std::function<void(const tk::Event&)>&) {
  boxes.push_back(box);
  if (onBox) onBox(box);
}

}  // namespace testing_backend
