// The X11 implementation of tk::Backend.
//
// Start here. One Display connection, opened when the backend is made; the backend's
// WindowId is the X window's id. Each job lives in its own file: connection and error
// trapping (connection.*), property shapes (properties.*), window-manager hints and
// placement (top_level.*, frame_extents.*, startup_notification.*), XEvent translation
// (event_translator.*), timers and signals (event_sources.*), pixels (pixel_upload.*) and
// the message box (message_box.*). Text is measured and drawn by toolkit/drawn.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "connection.h"
#include "event_translator.h"
#include "frame_extents.h"
#include "pixel_upload.h"
#include "toolkit/drawn/fonts.h"
#include "toolkit/posix/event_sources.h"
#include "toolkit/seam/backend.h"
#include "toolkit/seam/event_queue.h"
#include "top_level.h"

namespace tk::x11 {

class X11Backend final : public Backend {
 public:
  X11Backend();
  ~X11Backend() override;

  int screenDensity() override;
  [[nodiscard]] ColorResolution colorResolution() const override;
  [[nodiscard]] Size screenSize() const override;
  int textHeight(const FontRequest& font) override;
  ShowState startupShowState() override;

  WindowId createApplicationWindow(const std::string& title, const PixelImage* icon) override;
  WindowId createWindow(const WindowRequest& request) override;
  void showWindow(WindowId window, ShowState state) override;
  void destroyWindow(WindowId window) override;
  [[nodiscard]] Size clientSize(WindowId window) const override;
  PixelBand lendBand(WindowId window, const Rect& area, Size client) override;
  void fillPixels(WindowId window, const Rect& area, Size client, Rgb colour) override;
  void putPixels(WindowId window, const PixelBand& band) override;

  TimerId createTimer(unsigned intervalMs) override;
  void destroyTimer(TimerId timer) override;

  bool nextEvent(Event& event, bool wait) override;

  void showMessageBox(const BoxRequest& box,
                      const std::function<void(const Event&)>& repaint) override;

  [[nodiscard]] const Connection& connection() const { return connection_; }
  [[nodiscard]] const PixelUploader& uploader() const { return uploader_; }
  drawn::FontLibrary& fonts() { return fonts_; }

 private:
  struct WindowRecord {
    Window xid = 0;
    bool application = false;  // the never-mapped group leader: no events, no pixels
    WindowEventState events;
    std::optional<FrameSettler> frame;  // keeps the outer rectangle as designed
    bool minimizedStart = false;        // asked to start minimised; the WM has not said yet
    bool shown = false;
    bool gone = false;  // destroyed by another client: nothing to destroy any more
    WmHints hints;
  };

  WindowRecord* find(WindowId window);
  void drain();
  void dispatch(const XEvent& e);
  // True when e reports w destroyed, which only another client can have done: the program
  // forgets a window before it destroys it.
  bool destroyedElsewhere(const XEvent& e, WindowRecord& w);
  void push(const Event& event);
  // Polls every descriptor for up to timeoutMs (-1: until one is ready) and notes which are.
  void waitForReady(int timeoutMs);
  // What the backend answers itself when the WM takes a window in: the frame's extents and
  // the state it mapped the window in.
  void followWindowManager(WindowRecord& w, const XEvent& e);
  void sizeToScreen(WindowRecord& w);
  // A ConfigureNotify or DestroyNotify of a frame window some settler follows.
  void followFrame(const XEvent& e);
  // Looks at the frames whose look is due; returns when the next one is.
  std::optional<FrameSettler::Clock::time_point> lookAtFrames();
  // What the WM supports: read once for the start-up, until the first window is mapped,
  // and afresh for each question after it.
  WmSupport wmSupport();
  // The application window's errors, looked at once a later reply has brought them; on
  // one, the window is forgotten and the error thrown.
  void checkApplicationWindow();

  // Declared first so that it is closed last.
  Connection connection_;
  posix::LoopSources sources_;
  PixelUploader uploader_;
  drawn::FontLibrary fonts_;
  EventTranslator translator_;
  std::map<WindowId, WindowRecord> windows_;
  EventQueue queue_;
  Window leader_ = 0;
  std::optional<ErrorTrap> applicationTrap_;  // its creation's span, until looked at
  std::optional<WmSupport> wmAtStart_;
  bool mappedOne_ = false;
  // While a message box runs its loop: where the program's exposures go meanwhile.
  const std::function<void(const Event&)>* modalRepaint_ = nullptr;
  std::string applicationTitle_;  // the application window's: the boxes' class
  bool densityRead_ = false;  // once read, the density is read from the server each time

  // What the last poll found ready, so that an idle wake-up reads only the descriptor that
  // woke it. Set at first: before the first poll anything may be waiting.
  std::vector<pollfd> pollFds_;
  unsigned long drainedUpTo_ = 0;  // NextRequest after the last drain
  bool xReady_ = true;
};

}  // namespace tk::x11
