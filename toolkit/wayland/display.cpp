/*
 * Connects to the compositor, binds the globals it announces, and does the blocking waits on the
 * connection. The constructor asks for the registry and syncs; while that wait dispatches events,
 * global fills in the members, and only then are the required ones checked. Waiting is layered:
 * roundtrip and sync use waitFor, which repeats wait, the one place that polls and reads the
 * socket, until a condition holds. Listeners therefore run inside these waits and may change the
 * output tables under a caller. A broken connection ends in lost, which throws or exits depending
 * on setUp_.
 */
#include "display.h"

#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "toolkit/posix/process_info.h"
#include "toolkit/posix/quoted.h"
#include "toolkit/seam/errors.h"
#include "toolkit/seam/exit_codes.h"
#include "fractional-scale-client.h"
#include "viewporter-client.h"
#include "xdg-decoration-client.h"
#include "xdg-shell-client.h"

namespace tk::wayland {

namespace {

// libwayland's own complaints (a protocol error's text, a failed connect) would be lines of
// their own on standard error; the last one is kept for the one line that says why.
char lastLog[256] = {};

// The handler gets no user pointer, hence the static buffer. Each message replaces the one before,
// longer text is cut at 255 characters, and the final newline goes so that lost can put the text
// in parentheses on its single line.
void keepLog(const char* format, va_list args) {
  std::vsnprintf(lastLog, sizeof lastLog, format, args);
  const std::size_t n = std::strlen(lastLog);
  if (n > 0 && lastLog[n - 1] == '\n') lastLog[n - 1] = '\0';
}

// A compositor may take a client that leaves pings unanswered for hung. The answer goes out only
// while events are dispatched, so long work outside the loop delays it.
void ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener{ping};

// Ignored, yet it has to exist: libwayland aborts when an event arrives whose listener entry is
// null.
void outputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t, const char*, const char*, std::int32_t) {}

// The versions asked for: the oldest that has what the backend uses.
constexpr std::uint32_t kCompositorVersion = 4;  // wl_surface.damage_buffer
constexpr std::uint32_t kSeatVersion = 5;        // wl_pointer.frame and friends
constexpr std::uint32_t kOutputVersion = 2;      // wl_output.scale and done

// What libwayland connects to, as it chooses: the descriptor in WAYLAND_SOCKET when set,
// else WAYLAND_DISPLAY (a path, or a name in XDG_RUNTIME_DIR), wayland-0 when unset.
std::string connectionTarget() {
  // Used for messages only; wl_display_connect makes the same choice by itself.
  const char* socket = std::getenv("WAYLAND_SOCKET");
  if (socket != nullptr) return "WAYLAND_SOCKET " + posix::quoted(socket);
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return posix::quoted(name != nullptr && *name != '\0' ? name : "wayland-0");
}

}  // namespace

void Display::outputScale(void* data, wl_output* output, std::int32_t factor) {
  // The proxy's address serves as the output's key. Windows hear nothing yet: the values of one
  // change come as several events, and outputDone closes the group.
  static_cast<Display*>(data)->scales_.announce(reinterpret_cast<OutputKey>(output), factor);
}

void Display::outputMode(void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
                         std::int32_t height, std::int32_t) {
  // An output may list modes it is not using, and one of those would distort the extent that
  // drawableExtent derives.
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  static_cast<Display*>(data)->scales_.announceMode(reinterpret_cast<OutputKey>(output), width,
                                                    height);
}

void Display::outputDone(void* data, wl_output* output) {
  auto* self = static_cast<Display*>(data);
  const auto key = reinterpret_cast<OutputKey>(output);
  // scales_.done stands first so that it runs even when no callback is set, as during the set-up.
  if (self->scales_.done(key) && self->outputChanged_ != nullptr) {
    self->outputChanged_(self->outputChangedData_, key, false);
  }
}

void Display::global(void* data, wl_registry* registry, std::uint32_t name,
                     const char* interface, std::uint32_t version) {
  auto* self = static_cast<Display*>(data);
  const std::string_view which(interface);
  const auto bind = [&](const wl_interface* type, std::uint32_t wanted) {
    // Binding a higher version than the one announced is a protocol error. With 4 wanted, a
    // compositor offering 6 is bound at 4 and one offering 3 at 3, which is why the version
    // obtained is remembered where later calls depend on it.
    return wl_registry_bind(registry, name, type, std::min(version, wanted));
  };
  // The null test makes the first global of each kind win; outputs alone are bound as often as
  // they are announced.
  if (which == wl_compositor_interface.name && self->compositor_ == nullptr) {
    self->compositorVersion_ = std::min(version, kCompositorVersion);
    self->compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, kCompositorVersion));
  } else if (which == wl_shm_interface.name && self->shm_ == nullptr) {
    self->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (which == xdg_wm_base_interface.name && self->wmBase_ == nullptr) {
    self->wmBase_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(self->wmBase_, &kWmBaseListener, self);
  } else if (which == wl_seat_interface.name && self->seat_ == nullptr) {
    // One seat is all the program follows, as one pointer is all it has on X11.
    self->seatVersion_ = std::min(version, kSeatVersion);
    self->seatName_ = name;
    self->seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, kSeatVersion));
  } else if (which == zxdg_decoration_manager_v1_interface.name && self->decorations_ == nullptr) {
    self->decorations_ = static_cast<zxdg_decoration_manager_v1*>(
        bind(&zxdg_decoration_manager_v1_interface, 1));
  } else if (which == wp_fractional_scale_manager_v1_interface.name &&
             self->fractionalScales_ == nullptr) {
    self->fractionalScales_ = static_cast<wp_fractional_scale_manager_v1*>(
        bind(&wp_fractional_scale_manager_v1_interface, 1));
  } else if (which == wp_viewporter_interface.name && self->viewporter_ == nullptr) {
    self->viewporter_ = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (which == wl_output_interface.name && version >= kOutputVersion) {
    // The two null entries belong to events of later wl_output versions, which cannot arrive on an
    // object bound at version 2. An older output is skipped, having neither scale nor done. The
    // listener is static because libwayland keeps its address.
    static const wl_output_listener listener{outputGeometry, &Display::outputMode, &Display::outputDone,
                                             &Display::outputScale, nullptr, nullptr};
    auto* output = static_cast<wl_output*>(bind(&wl_output_interface, kOutputVersion));
    wl_output_add_listener(output, &listener, self);
    self->outputs_[reinterpret_cast<OutputKey>(output)] = name;
    // The new output's events come only after the bind has reached the compositor, so the next
    // call of scales makes another round trip.
    self->scalesKnown_ = false;
  }
}

void Display::globalRemove(void* data, wl_registry*, std::uint32_t name) {
  auto* self = static_cast<Display*>(data);
  for (auto it = self->outputs_.begin(); it != self->outputs_.end(); ++it) {
    if (it->second != name) continue;
    // Copied first, since erasing invalidates the iterator; for the same reason the loop returns
    // instead of going on.
    const OutputKey key = it->first;
    self->outputs_.erase(it);
    self->scales_.remove(key);
    // By now isOutput and scales_ no longer know the output, so windows that recompute their scale
    // here leave it out. The proxy is destroyed last, because its address is the key being passed
    // around and must not be reused before then.
    if (self->outputChanged_ != nullptr) self->outputChanged_(self->outputChangedData_, key, true);
    wl_output_destroy(reinterpret_cast<wl_output*>(key));
    return;
  }
}

Display::Display(posix::QuitSignals& quit) : quitFd_(quit.fd()) {
  lostPrefix_ = posix::programName(posix::commandLine()) +
                ": lost the connection to the Wayland compositor";
  // Read before connecting, because libwayland removes WAYLAND_SOCKET from the environment when it
  // takes that descriptor over.
  where_ = connectionTarget();
  wl_log_set_handler_client(keepLog);
  // A write to a compositor that went away must come back as an error, not kill us.
  std::signal(SIGPIPE, SIG_IGN);
  display_ = wl_display_connect(nullptr);
  if (display_ == nullptr) {
    throw EWindowSystemError("cannot connect to a Wayland compositor at " + where_);
  }
  try {
    static const wl_registry_listener listener{&Display::global, &Display::globalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // Requests are answered in order, so once the sync's callback fires every global announced at
    // the start has been through global.
    switch (sync(kSetUpAnswerMs)) {
      case Waited::Done: break;
      case Waited::TimedOut:
        throw EWindowSystemError("the Wayland compositor at " + where_ + " did not answer within " +
                                 std::to_string(kSetUpAnswerMs / 1000) + " seconds");
      case Waited::Quit:
        // No window, timer or loop exists yet: ending here is the whole of the shutdown.
        if (const auto code = quit.takeQuitCode()) {
          // std::exit unwinds no stack and this object is not complete, so nothing else would
          // close the connection.
          release();
          std::exit(*code);
        }
        break;
    }
    // These three are required, and the first one absent is named. The other globals may stay
    // null.
    const char* missing = compositor_ == nullptr ? "wl_compositor"
                          : shm_ == nullptr      ? "wl_shm"
                          : wmBase_ == nullptr   ? "xdg_wm_base"
                                                 : nullptr;
    if (missing != nullptr) {
      throw EWindowSystemError("the Wayland compositor at " + where_ + " offers no " + missing);
    }
  } catch (...) {
    // No destructor runs for an object whose constructor throws.
    release();
    throw;
  }
  // From here on a lost connection ends the process instead of throwing.
  setUp_ = true;
}

Display::~Display() { release(); }

void Display::release() {
  // Runs from the destructor, the constructor's catch and the early quit. The other pointers are
  // not reset, so this test is what keeps a second call from destroying them twice.
  if (display_ == nullptr) return;
  for (const auto& [key, name] : outputs_) wl_output_destroy(reinterpret_cast<wl_output*>(key));
  if (decorations_ != nullptr) zxdg_decoration_manager_v1_destroy(decorations_);
  if (fractionalScales_ != nullptr) wp_fractional_scale_manager_v1_destroy(fractionalScales_);
  if (viewporter_ != nullptr) wp_viewporter_destroy(viewporter_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (wmBase_ != nullptr) xdg_wm_base_destroy(wmBase_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (compositor_ != nullptr) wl_compositor_destroy(compositor_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  // Sends the destroy requests still in the buffer; disconnecting would discard them. Every proxy
  // has to go before the connection it belongs to.
  wl_display_flush(display_);
  wl_display_disconnect(display_);
  display_ = nullptr;
}

const OutputScales& Display::scales() {
  // The round trip dispatches events, so other listeners, outputChanged_ among them, may run
  // before this returns; knownScales avoids that. When a quit signal cuts the wait short, the
  // answer is what has been heard so far.
  if (!scalesKnown_ && !outputs_.empty()) roundtrip();
  scalesKnown_ = true;
  return scales_;
}

int Display::bufferScaleFor(const std::set<OutputKey>& on) {
  // On such a compositor set_buffer_scale does not exist, and the outputs are not even asked.
  if (compositorVersion_ < WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) return 1;
  return scales().scaleFor(on);
}

Size Display::drawableExtent() const {
  // The budget is a large desktop screen's; the bounds keep a compositor's nonsense mode
  // from making the buffers tiny or huge.
  constexpr Size kBudget{3840, 2160};
  constexpr int kMaxSide = 8192;
  const Size mode = scales_.largestMode();
  if (mode.width <= 0 || mode.height <= 0) return kBudget;
  // Each side is held on its own: 1920 x 1080 passes unchanged, 10000 x 400 becomes 8192 x 480.
  return Size{std::clamp(mode.width, 640, kMaxSide), std::clamp(mode.height, 480, kMaxSide)};
}

int Display::fd() const { return wl_display_get_fd(display_); }

void Display::dispatchPending() {
  if (wl_display_dispatch_pending(display_) < 0) lost();
}

bool Display::waitUntil(const std::function<bool()>& done) {
  // Without a limit TimedOut cannot occur, so false means a quit signal and nothing else.
  return waitFor(done, -1) == Waited::Done;
}

Display::Waited Display::waitFor(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // With a negative timeout this moment lies in the past, but it is then never looked at.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<pollfd> fds(1);
  // Tested before the clock, so a condition that already holds costs no poll, and an answer that
  // came in the last permitted sleep still counts.
  while (!done()) {
    int left = -1;
    if (timeoutMs >= 0) {
      // Rounded up: with 0.4 ms left the sleep is 1 ms, where rounding down would give 0 and
      // report a timeout too early.
      left = static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count());
      if (left <= 0) return Waited::TimedOut;
    }
    // Back to the connection's entry alone, or each turn would add another one for the quit
    // signals.
    fds.resize(1);
    if (quitFd_ >= 0) fds.push_back(pollfd{quitFd_, POLLIN, 0});
    wait(fds, left);
    if (fds.size() > 1 && (fds[1].revents & POLLIN) != 0) {
      // The wait has dispatched events as well, so an answer that arrived together with the signal
      // wins. The signal is not read here.
      return done() ? Waited::Done : Waited::Quit;
    }
  }
  return Waited::Done;
}

bool Display::roundtrip() { return sync(-1) == Waited::Done; }

Display::Waited Display::sync(int timeoutMs) {
  // Declared before the callback and so outlives it: once the proxy is destroyed no late answer
  // can write to this variable, even when a quit or a timeout ended the wait first.
  bool answered = false;
  static const wl_callback_listener listener{
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  // Destroyed however the wait ends: a connection lost during the set-up throws.
  const std::unique_ptr<wl_callback, void (*)(wl_callback*)> callback(wl_display_sync(display_),
                                                                      wl_callback_destroy);
  wl_callback_add_listener(callback.get(), &listener, &answered);
  return waitFor([&] { return answered; }, timeoutMs);
}

// The caller supplies at least one entry, since fds[0] is overwritten on the way to the poll. One
// call may return with nothing ready, so callers loop on their own condition.
void Display::wait(std::vector<pollfd>& fds, int timeoutMs) {
  // Events another read already queued must be dispatched before this thread may read.
  if (wl_display_prepare_read(display_) != 0) {
    dispatchPending();
    // No poll took place, and revents left from an earlier call would look like fresh readiness.
    for (auto& p : fds) p.revents = 0;
    return;
  }
  fds[0] = pollfd{fd(), POLLIN, 0};
  if (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) {
      // A successful prepare_read must be paired with a read or a cancel, on the way to an error
      // too.
      wl_display_cancel_read(display_);
      lost();
    }
    // The socket is full: sleep until it takes more as well as until something comes.
    fds[0].events |= POLLOUT;
  }
  for (auto& p : fds) p.revents = 0;
  int ready = 0;
  // A signal handler interrupting the sleep is no failure, and the poll starts again.
  while ((ready = poll(fds.data(), fds.size(), timeoutMs)) < 0 && errno == EINTR) {
  }
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    // A hang-up reads as an error here, which names what went wrong.
    if (wl_display_read_events(display_) < 0) lost();
  } else {
    // Reached on a timeout, when only the caller's descriptors are ready, or when the socket
    // merely takes more data; the next call's flush then sends the rest.
    wl_display_cancel_read(display_);
  }
  dispatchPending();
}

void Display::lost() const {
  std::string line = setUp_ ? lostPrefix_ : "the Wayland compositor at " + where_ + " closed the connection";
  const int error = wl_display_get_error(display_);
  // EPROTO means the compositor rejected a request, and libwayland then knows the object
  // concerned: code 3 on surface 12 reads ": protocol error 3 on wl_surface@12". The interface may
  // be null, hence the substitute text.
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, &id);
    line += ": protocol error " + std::to_string(code) + " on " +
            (interface != nullptr ? interface->name : "an unknown object") + "@" +
            std::to_string(id);
  } else if (error != 0) {
    line += std::string(": ") + std::strerror(error);
  }
  if (lastLog[0] != '\0') line += " (" + posix::quoted(lastLog) + ")";
  // The constructor's catch releases what was bound before the exception leaves it.
  if (!setUp_) throw EWindowSystemError(line);
  line += "\n";
  // No destructor may run: they would talk to a connection that is gone.
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // nothing more can be done
  }
  // Unlike exit, this runs no static destructors or atexit handlers. It flushes no stdio buffers
  // either, which is why the line was written straight to the descriptor.
  _exit(kExitLostDisplay);
}

}  // namespace tk::wayland
