// The Wayland implementation of tk::Backend.
//
// Start here. One connection to the compositor (display.*), opened when the backend is
// made; the backend's WindowId names a Toplevel (toplevel.*: xdg-shell, decorations, scale,
// buffers); the seat (seat.*) reports the pointer and the keyboard, and pointer_rules.*
// turns them into the layer's events; message boxes are toplevels of their own
// (message_box.*). Everything the seat and the toplevels report goes one road, on which a
// box's modal rule is applied (seatInput, dispatch). Timers and quit signals share the
// loop's one poll with the connection.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display.h"
#include "message_box.h"
#include "pointer_rules.h"
#include "seat.h"
#include "toolkit/drawn/fonts.h"
#include "toolkit/posix/event_sources.h"
#include "toolkit/seam/backend.h"
#include "toolkit/seam/bands.h"
#include "toolkit/seam/event_queue.h"
#include "toplevel.h"

namespace tk::wayland {

class WaylandBackend final : public Backend, private SeatSink {
 public:
  WaylandBackend();
  ~WaylandBackend() override;

  int screenDensity() override;
  [[nodiscard]] ColorResolution colorResolution() const override { return {}; }
  [[nodiscard]] Size screenSize() const override;
  int textHeight(const FontRequest& font) override;
  ShowState startupShowState() override;

  WindowId createApplicationWindow(const std::string& title, const PixelImage* icon) override;
  WindowId createWindow(const WindowRequest& request) override;
  void showWindow(WindowId window, ShowState state) override;
  void destroyWindow(WindowId window) override;
  [[nodiscard]] Size clientSize(WindowId window) const override;
  PixelBand lendBand(WindowId window, const Rect& area, Size client) override;
  void putPixels(WindowId window, const PixelBand& band) override;

  TimerId createTimer(unsigned intervalMs) override { return sources_.addTimer(intervalMs); }
  void destroyTimer(TimerId timer) override { sources_.removeTimer(timer); }

  bool nextEvent(Event& event, bool wait) override;

  void showMessageBox(const BoxRequest& box,
                      const std::function<void(const Event&)>& repaint) override;

 private:
  // The one road (see the .cpp): the seat's reports, then the layer's events that they and
  // the toplevels make.
  void seatInput(const SeatInput& input) override;
  void dispatch(const Event& event);
  // The seat's input for one of the program's windows: the layer's events and the actions
  // of the window's own frame.
  void windowInput(Toplevel& t, const SeatInput& input);
  // The layer takes `event` now, from the queue or at once under a box.

  Toplevel* find(WindowId window) const;
  Toplevel* find(wl_surface* surface) const;
  [[nodiscard]] bool overClient(const Toplevel& t, const Toplevel::Hit& hit) const;
  // The program's windows and the box, while one is up.
  template <class F>
  void forEachToplevel(F f);
  void flushAll();
  // What draws a title bar's caption: the box's font at the window's scale.
  CaptionPainter captionPainter();
  // One wait in the loop's poll; timeoutMs 0 only looks.
  void waitForReady(int timeoutMs);
  static void outputChanged(void* data, OutputKey output, bool gone);

  // The quit signals first: the set-up's round trip hears them.
  posix::LoopSources sources_;
  // Declared before the rest so that it is closed after them.
  Display display_;
  drawn::FontLibrary fonts_;
  EventQueue queue_;
  Seat seat_;
  PointerRules pointer_;
  std::string appId_;
  std::map<WindowId, std::unique_ptr<Toplevel>> windows_;
  WindowId applicationWindow_ = 0;
  WindowId nextId_ = 1;
  // While a box is up: the box, which takes all input, and the layer's repaint for the
  // program's windows under it.
  struct Modal {
    const std::function<void(const Event&)>* repaint = nullptr;
    MessageBox* box = nullptr;
  } modal_;
  BandMemory bands_;

  std::vector<pollfd> pollFds_;
};

}  // namespace tk::wayland
