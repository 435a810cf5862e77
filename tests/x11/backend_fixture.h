// A private X server (optionally with a window manager), the backend connected to it, and
// an observer connection that looks at what the backend did, the way another client would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/x11/x11_backend.h"
#include "xtest.h"

namespace x11test {

using namespace std::chrono_literals;

struct ServerSetup {
  std::string screen = "1280x1024x24";
  xtest::WmKind wm = xtest::WmKind::NoWm;
};

// Runs the backend's loop without blocking until done() holds; false after the bound.
inline bool pumpUntil(tk::Backend& backend, const std::function<bool()>& done,
                      const std::function<void(const tk::Event&)>& seen = {},
                      std::chrono::milliseconds bound = 10s) {
  return xtest::pollUntil(
      [&] {
        tk::Event e;
        while (backend.nextEvent(e, false)) {
          if (seen) seen(e);
        }
        return done();
      },
      bound, 10ms);
}

// A plain Xlib connection for what the kit does not offer: focus, exposures, and the root's
// client messages.
class RawDisplay {
 public:
  explicit RawDisplay(const std::string& name) : d_(XOpenDisplay(name.c_str())) {}
  ~RawDisplay() {
    if (d_ != nullptr) XCloseDisplay(d_);
  }
  RawDisplay(const RawDisplay&) = delete;
  RawDisplay& operator=(const RawDisplay&) = delete;

  Window focus() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d_, &w, &revert);
    return w;
  }
  void expose(Window w) {
    XClearArea(d_, w, 0, 0, 0, 0, True);
    XSync(d_, False);
  }
  // Startup-notification messages go to the root for PropertyChangeMask listeners.
  void listenToRoot() {
    XSelectInput(d_, DefaultRootWindow(d_), PropertyChangeMask);
    XSync(d_, False);
  }
  // From now on, also the requests clients send the window manager through the root.
  void watchRequestsToTheWm() {
    XSelectInput(d_, DefaultRootWindow(d_), PropertyChangeMask | SubstructureNotifyMask);
    XSync(d_, False);
  }
  // How many of those asked that w be minimised (WM_CHANGE_STATE, ICCCM 4.1.4), among the
  // events that came so far.
  int minimiseRequests(Window w) {
    XSync(d_, False);
    const Atom change = XInternAtom(d_, "WM_CHANGE_STATE", False);
    int n = 0;
    while (XPending(d_) > 0) {
      XEvent e;
      XNextEvent(d_, &e);
      n += e.type == ClientMessage && e.xclient.window == w && e.xclient.message_type == change &&
           e.xclient.data.l[0] == IconicState;
    }
    return n;
  }
  // One message sent to the root as 20-byte pieces of the given types, up to its NUL.
  std::optional<std::string> rootMessage(const char* beginType, const char* moreType) {
    const Atom begin = XInternAtom(d_, beginType, False);
    const Atom more = XInternAtom(d_, moreType, False);
    std::string text;
    bool started = false;
    bool complete = false;
    xtest::pollUntil([&] {
      while (!complete && XPending(d_) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type != ClientMessage || e.xclient.format != 8) continue;
        if (e.xclient.message_type == begin) {
          started = true;
          text.clear();
        } else if (e.xclient.message_type != more || !started) {
          continue;
        }
        for (char c : e.xclient.data.b) {
          if (c == '\0') {
            complete = true;
            break;
          }
          text.push_back(c);
        }
      }
      return complete;
    });
    if (!complete) return std::nullopt;
    return text;
  }

 private:
  Display* d_;
};

class BackendTest : public ::testing::Test {
 protected:
  // Servers and window managers are started before the backend exists: it blocks SIGTERM
  // for the process, and children inherit that mask.
  void start(const ServerSetup& setup = {}) {
    startServer(setup);
    backend_ = std::make_unique<tk::x11::X11Backend>();
    // A request of the backend's that the server refuses, and that no trap of the
    // backend's expects, is a fault of the backend.
    tk::x11::setStrayErrorReport(
        [](const std::string& text) { ADD_FAILURE() << "X error: " << text; });
  }
  // The server and the observer only; DISPLAY names the server.
  void startServer(const ServerSetup& setup = {}) {
    server_ = std::make_unique<xtest::XServer>(xtest::ServerOptions{setup.screen, {}, {}});
    wm_ = std::make_unique<xtest::WindowManager>(*server_, setup.wm);
    setenv("DISPLAY", server_->display().c_str(), 1);
    observer_ = std::make_unique<xtest::Connection>(server_->display());
  }

  void TearDown() override {
    backend_.reset();
    tk::x11::setStrayErrorReport(nullptr);
    observer_.reset();
    wm_.reset();
    server_.reset();
  }

  // A top-level window, mapped and settled (the WM's frame in place, the first Expose in).
  tk::WindowId showWindow(const tk::Rect& outer, tk::ShowState state = tk::ShowState::Normal,
                          const std::string& caption = "Form1") {
    tk::WindowRequest request;
    request.caption = caption;
    request.iconName = caption;
    request.outer = outer;
    const tk::WindowId w = backend().createWindow(request);
    backend().showWindow(w, state);
    if (state != tk::ShowState::Minimized) {
      EXPECT_TRUE(pump([&] { return observer().viewable(w); }));
      pumpFor(200ms);
    }
    return w;
  }

  // Runs the loop until done() holds (false after the bound); every event goes to the log.
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds bound = 10s) {
    return pumpUntil(backend(), done, [this](const tk::Event& e) { log_.push_back(e); },
                     bound);
  }
  // Lets the backend take whatever arrives for a while (the WM's late configure, say).
  void pumpFor(std::chrono::milliseconds span) {
    pump([] { return false; }, span);
  }
  // The last event of that kind for w in the log.
  std::optional<tk::Event> lastLogged(tk::WindowId w, tk::Event::Kind kind) const {
    for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
      if (it->window == w && it->kind == kind) return *it;
    }
    return std::nullopt;
  }

  tk::x11::X11Backend& backend() { return *backend_; }
  xtest::Connection& observer() { return *observer_; }
  const std::string& display() const { return server_->display(); }

 private:
  std::unique_ptr<xtest::XServer> server_;
  std::unique_ptr<xtest::WindowManager> wm_;
  std::unique_ptr<tk::x11::X11Backend> backend_;
  std::unique_ptr<xtest::Connection> observer_;
  std::vector<tk::Event> log_;
};

}  // namespace x11test
