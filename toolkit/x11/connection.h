// The one connection to the X server, the atoms the backend speaks, and X error handling.
//
// X11Backend (x11_backend.h) owns a Connection and hands it to the pieces that talk to the
// server. Internal to the backend; nothing outside toolkit/x11 and its tests
// includes this, because Xlib's None, Bool and Status macros would leak.
#pragma once

#include "xlib.h"

#include <memory>
#include <string>

namespace tk::x11 {

// Interned once, in a single round trip (see connection.cpp for the names).
struct Atoms {
  Atom wmProtocols, wmDeleteWindow, wmState, wmChangeState, wmClientLeader, wmTransientFor;
  Atom utf8String;
  Atom netSupported, netSupportingWmCheck;
  Atom netWmName, netWmIconName, netWmPid, netWmPing, netWmIcon, netWmUserTime;
  Atom netWmState, netWmStateMaximizedVert, netWmStateMaximizedHorz, netWmStateModal,
      netWmStateHidden;
  Atom netWmWindowType, netWmWindowTypeDialog;
  Atom netRequestFrameExtents, netFrameExtents, netMoveresizeWindow;
  Atom netStartupId, netStartupInfoBegin, netStartupInfo;
};

class Connection {
 public:
  // Opens $DISPLAY. Throws EWindowSystemError when it is unset or cannot be opened.
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  [[nodiscard]] Display* display() const { return display_; }
  [[nodiscard]] int screen() const { return screen_; }
  [[nodiscard]] Window root() const { return root_; }
  [[nodiscard]] Visual* visual() const { return visual_; }
  [[nodiscard]] int depth() const { return depth_; }
  [[nodiscard]] int fd() const { return ConnectionNumber(display_); }
  [[nodiscard]] const Atoms& atoms() const { return atoms_; }

 private:
  Display* display_ = nullptr;
  int screen_ = 0;
  Window root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  Atoms atoms_{};
};

// Says the connection is gone and ends the process with exit code 1. Safe to call when the
// connection is already broken: it makes no Xlib calls.
[[noreturn]] void connectionLost();

// Says that another client destroyed a window the program shows, and ends the process with
// exit code 1 as a lost connection does: there is nothing left to show or to close.
[[noreturn]] void windowDestroyedElsewhere();

// Where an X error that no ErrorTrap collects is reported, with the error and the request
// named: by default one line on standard error. The backend's own tests make it a failure.
using StrayErrorReport = void (*)(const std::string& text);
void setStrayErrorReport(StrayErrorReport report);

// Collects the X errors of the requests made while it is open, from its construction until
// close() or its end, instead of printing them. Spans are short and scoped: a request that
// may fail for reasons outside the program (a window that went away, a refused focus) is
// wrapped in one, everything else is reported on stderr by the process-wide handler, which
// never exits. Of traps whose spans hold a request, the newest collects its error.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Ends the span: later requests are not the trap's. Errors of its own that come later
  // are still collected, so that the span can be looked at once a reply the program waits
  // for anyway has come.
  void close();
  // True when one of the span's requests failed. Waits for the server (XSync) only while
  // it may not have answered every request of the span: a reply or event for a later
  // request comes after every error of the span, in order.
  bool failed();
  // Like failed(), but throws EWindowSystemError "<what>: <X error text>" instead.
  void check(const std::string& what);
  [[nodiscard]] const std::string& errorText() const { return text_; }

 private:
  friend int onXError(Display*, XErrorEvent*);
  [[nodiscard]] bool holds(unsigned long serial) const;
  Display* display_;
  unsigned long firstSerial_;
  unsigned long lastSerial_ = 0;  // the span's last request, once closed
  bool closed_ = false;
  ErrorTrap* older_;
  bool failed_ = false;
  std::string text_;
};

}  // namespace tk::x11
