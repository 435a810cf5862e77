// A backend that keeps everything in memory, for the layer's tests: windows are records,
// pixels land in an image per window, events are queued by the test in the backends'
// EventQueue, timers tick by hand.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "toolkit/seam/backend.h"
#include "toolkit/seam/bands.h"
#include "toolkit/seam/event_queue.h"

namespace testing_backend {

struct WindowRecord {
  tk::WindowRequest request;
  bool applicationWindow = false;
  bool shown = false;
  tk::ShowState state = tk::ShowState::Normal;
  tk::Size client;
  tk::PixelImage screen;  // what putPixels delivered, client-sized
  std::vector<tk::Rect> puts;  // the bands' areas, in the order they came
  int staleBands = 0;          // bands painted for another size than the client's, dropped
};

class MemoryBackend : public tk::Backend {
 public:
  // --- knobs for the test --------------------------------------------------------------
  int density = 96;
  tk::ColorResolution resolution;
  tk::ShowState startup = tk::ShowState::Normal;
  bool refuseTimers = false;
  // Text height of "0" for a pixel size; the default follows the font that stands in here.
  std::function<int(const tk::FontRequest&)> measure = [](const tk::FontRequest& f) {
    int px = f.height < 0 ? -f.height : f.height;
    switch (px) {
      case 11: return 13;
      case 14: return 16;
      case 17: return 20;
      default: return (px * 13 + 5) / 11;
    }
  };
  // Runs before each putPixels; a test makes a paint fail by throwing from it.
  std::function<void()> onPut;
  // What each message box does when shown (default: nothing, it is dismissed at once).
  std::function<void(const tk::BoxRequest&)> onBox;

  // --- what happened -------------------------------------------------------------------
  std::map<tk::WindowId, WindowRecord> windows;
  std::map<tk::TimerId, unsigned> timers;  // live timers and their intervals
  std::vector<tk::BoxRequest> boxes;
  tk::EventQueue queue;  // the backends' own queue, folding runs of moves as they do
  int putCount = 0;

  // --- driving -------------------------------------------------------------------------
  void post(const tk::Event& e) { queue.push(e); }
  // `overWindow` false: the pointer is over a window covering this one, or beside it, and
  // the event comes only because a button's grab brings it.
  void postMove(tk::WindowId w, int x, int y, tk::ShiftState shift = 0, bool overWindow = true);
  void postButton(tk::WindowId w, tk::MouseButton b, bool down, int x, int y,
                  tk::ShiftState shift = 0, bool overWindow = true);
  void postResize(tk::WindowId w, int width, int height);
  void postTick(tk::TimerId t);
  // The one top-level window that is not the application's.
  [[nodiscard]] tk::WindowId mainWindow() const;
  [[nodiscard]] WindowRecord& record(tk::WindowId w) { return windows.at(w); }

  // --- Backend -------------------------------------------------------------------------
  int screenDensity() override { return density; }
  [[nodiscard]] tk::ColorResolution colorResolution() const override { return resolution; }
  [[nodiscard]] tk::Size screenSize() const override { return {1280, 1024}; }
  int textHeight(const tk::FontRequest& font) override { return measure(font); }
  tk::ShowState startupShowState() override { return startup; }
  tk::WindowId createApplicationWindow(const std::string& title, const tk::PixelImage* icon) override;
  tk::WindowId createWindow(const tk::WindowRequest& request) override;
  void showWindow(tk::WindowId window, tk::ShowState state) override;
  void destroyWindow(tk::WindowId window) override;
  [[nodiscard]] tk::Size clientSize(tk::WindowId window) const override {
    return windows.at(window).client;
  }
  // Both hold the layer to the contract: a band too big, outside the client it is painted
  // for, or not the one lent last fails the test with std::logic_error. A band painted for
  // another size than the window has now is dropped, as a backend may.
  tk::PixelBand lendBand(tk::WindowId window, const tk::Rect& area, tk::Size client) override;
  void putPixels(tk::WindowId window, const tk::PixelBand& band) override;
  tk::TimerId createTimer(unsigned intervalMs) override;
  void destroyTimer(tk::TimerId timer) override { timers.erase(timer); }
  bool nextEvent(tk::Event& event, bool wait) override;
  void showMessageBox(const tk::BoxRequest& box,
                      const std::function<void(const tk::Event&)>& repaint) override;

 private:
  tk::BandMemory bandMemory_;
  tk::PixelBand lent_;
  tk::WindowId nextWindow_ = 1;
  tk::TimerId nextTimer_ = 1;
};

}  // namespace testing_backend
