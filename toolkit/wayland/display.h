// The one connection to the compositor and the globals the backend binds.
//
// Start here after wayland_backend.h. Everything the compositor says first goes through
// one registry round trip; outputs tell their scale in the round trip that the first
// density question makes. Every wait on the compositor is a poll that hears the quit
// signals too, so a compositor that stops answering never holds the process. A connection
// that breaks or that the compositor ends with a protocol error once the set-up is done
// ends the process: one line on standard error, exit code 1; during the set-up it is an
// EWindowSystemError, so that another backend can be tried. So is a compositor that takes
// more than a few seconds to answer the first round trip.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "output_scale.h"
#include "toolkit/posix/event_sources.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_output;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;

namespace tk::wayland {

class Display {
 public:
  // Long enough for a compositor starting under load; a silent one is then passed over.
  static constexpr int kSetUpAnswerMs = 5000;

  // Connects where WAYLAND_SOCKET (or WAYLAND_DISPLAY, or wayland-0 in XDG_RUNTIME_DIR)
  // points. Throws EWindowSystemError when nothing answers there, the connection breaks
  // before the globals are in or do not come within kSetUpAnswerMs, or a global this
  // backend cannot do without is missing. Every wait, this first one too, hears quit: a
  // quit signal before the globals are in ends the process with its exit code, as the
  // loop would, since there is nothing yet to close.
  explicit Display(posix::QuitSignals& quit);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  [[nodiscard]] wl_display* display() const { return display_; }
  [[nodiscard]] wl_compositor* compositor() const { return compositor_; }
  [[nodiscard]] wl_shm* shm() const { return shm_; }
  [[nodiscard]] xdg_wm_base* wmBase() const { return wmBase_; }
  [[nodiscard]] wl_seat* seat() const { return seat_; }
  [[nodiscard]] std::uint32_t seatVersion() const { return seatVersion_; }
  // Null when the compositor offers no xdg-decoration: the program draws its own frame.
  [[nodiscard]] zxdg_decoration_manager_v1* decorationManager() const { return decorations_; }
  [[nodiscard]] std::uint32_t compositorVersion() const { return compositorVersion_; }
  // Both, or null for both: a fractional scale is of no use without a viewport to map the
  // buffer onto the logical size.
  [[nodiscard]] wp_fractional_scale_manager_v1* fractionalScales() const {
    return viewporter_ != nullptr ? fractionalScales_ : nullptr;
  }
  [[nodiscard]] wp_viewporter* viewporter() const {
    return fractionalScales_ != nullptr ? viewporter_ : nullptr;
  }

  // The outputs' scales, with their first answers in: the first call makes the round trip
  // that brings them.
  const OutputScales& scales();
  // The buffer scale for a surface on those outputs: 1 where the compositor is too old for
  // buffer scales.
  int bufferScaleFor(const std::set<OutputKey>& on);
  // What has been heard so far, without asking.
  [[nodiscard]] const OutputScales& knownScales() const { return scales_; }
  [[nodiscard]] bool isOutput(OutputKey key) const { return outputs_.count(key) != 0; }
  // The largest buffer a window is drawn in, in buffer pixels: the largest output's mode,
  // held to sane bounds, or a fixed budget before any output has told its mode. A window
  // configured larger than that could not be seen whole anyway.
  [[nodiscard]] Size drawableExtent() const;
  // Called when an output goes away (gone) or has a new scale, so that windows forget they
  // were on it or follow it.
  using OutputChanged = void (*)(void* data, OutputKey output, bool gone);
  void setOutputChanged(OutputChanged changed, void* data) {
    outputChanged_ = changed;
    outputChangedData_ = data;
  }

  [[nodiscard]] int fd() const;
  // Dispatches what libwayland has queued already.
  void dispatchPending();
  // Waits in poll() on the connection and the quit signals until done() holds. False when a
  // quit signal came first: it stays pending for the loop, which then quits.
  bool waitUntil(const std::function<bool()>& done);
  // Until the compositor has answered everything asked so far; false as waitUntil's.
  bool roundtrip();
  // One wait of the loop: flushes what was asked (waiting for the socket to take it when
  // it is full), sleeps in poll() on the connection and fds[1..] for up to timeoutMs (-1:
  // no limit), reads what came and dispatches it. fds[0] is the connection's; revents of
  // the others tell the caller what is ready.
  void wait(std::vector<pollfd>& fds, int timeoutMs);

  // Says why the connection is gone and ends the process with exit code 1; during the
  // set-up, throws EWindowSystemError instead.
  [[noreturn]] void lost() const;

 private:
  enum class Waited { Done, Quit, TimedOut };
  Waited waitFor(const std::function<bool()>& done, int timeoutMs);
  Waited sync(int timeoutMs);
  void release();
  static void global(void* data, wl_registry* registry, std::uint32_t name,
                     const char* interface, std::uint32_t version);
  static void globalRemove(void* data, wl_registry* registry, std::uint32_t name);
  static void outputScale(void* data, wl_output* output, std::int32_t factor);
  static void outputDone(void* data, wl_output* output);
  static void outputMode(void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
                         std::int32_t height, std::int32_t refresh);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  std::uint32_t compositorVersion_ = 0;
  wl_shm* shm_ = nullptr;
  xdg_wm_base* wmBase_ = nullptr;
  wl_seat* seat_ = nullptr;
  std::uint32_t seatVersion_ = 0;
  std::uint32_t seatName_ = 0;
  zxdg_decoration_manager_v1* decorations_ = nullptr;
  wp_fractional_scale_manager_v1* fractionalScales_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  std::map<OutputKey, std::uint32_t> outputs_;  // bound outputs and their registry names
  OutputScales scales_;
  bool scalesKnown_ = false;
  OutputChanged outputChanged_ = nullptr;
  void* outputChangedData_ = nullptr;
  std::string lostPrefix_;
  std::string where_;  // where it connected, quoted for messages
  int quitFd_ = -1;
  bool setUp_ = false;
};

}  // namespace tk::wayland
