// The Win32 implementation of tk::Backend.
//
// Start here. Three window classes: the application's window (zero-sized, it carries the
// task-bar button and owns the forms; a minimised program is that button alone, the form
// hidden behind it), the forms' top-level windows, and one message-only
// window that receives every timer, so that ticks keep arriving, and are kept, while a
// modal box runs its own loop. The window procedures turn messages into tk::Event records
// in a queue that nextEvent hands out; the layer decides what they mean. Text conversion
// lives in text.*, the tables of flags and states in mapping.*, icons and pixels in gdi.*.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "gdi.h"
#include "toolkit/seam/backend.h"
#include "toolkit/seam/bands.h"
#include "toolkit/seam/event_queue.h"
#include "win32.h"

namespace tk::win32 {

class Win32Backend final : public Backend {
 public:
  Win32Backend();
  ~Win32Backend() override;

  int screenDensity() override;
  [[nodiscard]] ColorResolution colorResolution() const override;
  [[nodiscard]] Size screenSize() const override;
  int textHeight(const FontRequest& font) override;
  ShowState startupShowState() override;
  [[nodiscard]] std::optional<Rgb> buttonFace() const override;

  WindowId createApplicationWindow(const std::string& title, const PixelImage* icon) override;
  WindowId createWindow(const WindowRequest& request) override;
  void showWindow(WindowId window, ShowState state) override;
  void destroyWindow(WindowId window) override;
  [[nodiscard]] Size clientSize(WindowId window) const override;
  [[nodiscard]] int systemScrollBarThickness() const override;
  void setScrollBars(WindowId window, const ScrollBarState& horizontal,
                     const ScrollBarState& vertical) override;
  PixelBand lendBand(WindowId window, const Rect& area, Size client) override;
  void putPixels(WindowId window, const PixelBand& band) override;

  TimerId createTimer(unsigned intervalMs) override;
  void destroyTimer(TimerId timer) override;

  bool nextEvent(Event& event, bool wait) override;

  void showMessageBox(const BoxRequest& box,
                      const std::function<void(const Event&)>& repaint) override;

  // The system's handle of a window, or null: for tests that look at the real window.
  [[nodiscard]] HWND handleOf(WindowId window) const;

 private:
  struct WindowRecord {
    HWND hwnd = nullptr;
    bool application = false;
    IconHandle icon;       // the frame's and the task bar's
    IconHandle smallIcon;  // the caption's
    Size client;                        // as last reported to the layer, bars' room included
    ScrollBarState hbar, vbar;          // as the layer last laid them out
    int wheel = 0, hwheel = 0;          // wheel turns short of a notch, kept for the next
    ShowState shown = ShowState::Normal;  // as last reported to the layer
    ShowState restoreTo = ShowState::Normal;  // while minimised: the state to come back to
  };

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT formMessage(WindowId id, WindowRecord& w, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT applicationMessage(WindowRecord& w, UINT message, WPARAM wParam, LPARAM lParam);
  void timerMessage(WPARAM id);

  WindowRecord* find(WindowId window);
  WindowId idOf(HWND hwnd) const;
  WindowId adopt(HWND hwnd, WindowRecord record);
  void push(const Event& event);
  void mouseButton(WindowId id, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void reportState(WindowId id, WindowRecord& w, ShowState state);
  void minimizeToButton(WindowId id, WindowRecord& w, bool activate);
  void restoreFromButton();
  void releaseCapture();
  void giveIcons(WindowRecord& w, const PixelImage* picture);
  [[nodiscard]] static Size insideOf(const WindowRecord& w, Size client);
  void scrollTo(WindowId id, WindowRecord& w, bool horizontal, int position);
  void wheelTurned(WindowId id, WindowRecord& w, bool horizontal, int delta);

  HINSTANCE instance_;
  HWND timerWindow_ = nullptr;
  std::map<WindowId, WindowRecord> windows_;
  std::map<HWND, WindowId> byHandle_;
  WindowId nextWindow_ = 1;
  WindowId application_ = 0;
  WindowId firstForm_ = 0;  // the one the task-bar button stands for
  bool applicationShown_ = false;

  std::map<TimerId, unsigned> timers_;
  TimerId nextTimer_ = 1;
  std::vector<TimerId> due_;  // ticked since last handed out, each at most once

  BandMemory bands_;
  EventQueue queue_;
  // While a message box runs its loop: where the program's exposures go meanwhile.
  const std::function<void(const Event&)>* modalRepaint_ = nullptr;
  bool releasingCapture_ = false;
};

}  // namespace tk::win32
