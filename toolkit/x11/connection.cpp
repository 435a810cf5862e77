#include "connection.h"

#include <X11/XKBlib.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outside.h"
#include "toolkit/posix/process_info.h"
#include "toolkit/seam/errors.h"
#include "toolkit/seam/exit_codes.h"

// Xlib's private header, for the names of the extensions this connection has used: an
// error handler must send no request, so they cannot be asked of the server. Last, for
// the min and max macros it defines.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace tk::x11 {

namespace {

// Filled before the handlers are installed, so that they only copy bytes when they run. Room
// for the longest program name (NAME_MAX) and the text.
std::array<char, 512> lostMessage{};
std::size_t lostLength = 0;
std::string programPrefix;  // the program's name, once a connection is made
ErrorTrap* newestTrap = nullptr;
// Xlib's handlers are per process; other connections in it (a test's observer) keep theirs.
Display* ourDisplay = nullptr;
XErrorHandler otherErrorHandler = nullptr;
XIOErrorHandler otherIoErrorHandler = nullptr;

int onIoError(Display* display) {
  if (display != ourDisplay && otherIoErrorHandler != nullptr) return otherIoErrorHandler(display);
  connectionLost();
}

struct AtomName {
  Atom Atoms::*member;
  const char* name;
};

constexpr AtomName kAtomNames[] = {
    {&Atoms::wmProtocols, "WM_PROTOCOLS"},
    {&Atoms::wmDeleteWindow, "WM_DELETE_WINDOW"},
    {&Atoms::wmState, "WM_STATE"},
    {&Atoms::wmChangeState, "WM_CHANGE_STATE"},
    {&Atoms::wmClientLeader, "WM_CLIENT_LEADER"},
    {&Atoms::wmTransientFor, "WM_TRANSIENT_FOR"},
    {&Atoms::utf8String, "UTF8_STRING"},
    {&Atoms::netSupported, "_NET_SUPPORTED"},
    {&Atoms::netSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
    {&Atoms::netWmName, "_NET_WM_NAME"},
    {&Atoms::netWmIconName, "_NET_WM_ICON_NAME"},
    {&Atoms::netWmPid, "_NET_WM_PID"},
    {&Atoms::netWmPing, "_NET_WM_PING"},
    {&Atoms::netWmIcon, "_NET_WM_ICON"},
    {&Atoms::netWmUserTime, "_NET_WM_USER_TIME"},
    {&Atoms::netWmState, "_NET_WM_STATE"},
    {&Atoms::netWmStateMaximizedVert, "_NET_WM_STATE_MAXIMIZED_VERT"},
    {&Atoms::netWmStateMaximizedHorz, "_NET_WM_STATE_MAXIMIZED_HORZ"},
    {&Atoms::netWmStateModal, "_NET_WM_STATE_MODAL"},
    {&Atoms::netWmStateHidden, "_NET_WM_STATE_HIDDEN"},
    {&Atoms::netWmWindowType, "_NET_WM_WINDOW_TYPE"},
    {&Atoms::netWmWindowTypeDialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
    {&Atoms::netRequestFrameExtents, "_NET_REQUEST_FRAME_EXTENTS"},
    {&Atoms::netFrameExtents, "_NET_FRAME_EXTENTS"},
    {&Atoms::netMoveresizeWindow, "_NET_MOVERESIZE_WINDOW"},
    {&Atoms::netStartupId, "_NET_STARTUP_ID"},
    {&Atoms::netStartupInfoBegin, "_NET_STARTUP_INFO_BEGIN"},
    {&Atoms::netStartupInfo, "_NET_STARTUP_INFO"},
};

Atoms internAtoms(Display* display) {
  constexpr std::size_t count = std::size(kAtomNames);
  std::array<char*, count> names{};
  for (std::size_t i = 0; i < count; ++i) names[i] = const_cast<char*>(kAtomNames[i].name);
  std::array<Atom, count> values{};
  XInternAtoms(display, names.data(), static_cast<int>(count), False, values.data());
  Atoms atoms{};
  for (std::size_t i = 0; i < count; ++i) atoms.*(kAtomNames[i].member) = values[i];
  return atoms;
}

// The failed request as Xlib's error database names it: "X_GetWindowAttributes" for a
// core request, "RenderQueryPictFormats" for an extension's, the numbers when unknown.
std::string requestName(Display* display, const XErrorEvent& error) {
  std::string key = std::to_string(error.request_code);
  if (error.request_code >= 128) {
    key.clear();
    for (const _XExtension* e = display->ext_procs; e != nullptr; e = e->next) {
      if (e->codes.major_opcode == error.request_code && e->name != nullptr) {
        key = std::string(e->name) + "." + std::to_string(error.minor_code);
        break;
      }
    }
  }
  char name[128] = {};
  if (!key.empty()) XGetErrorDatabaseText(display, "XRequest", key.c_str(), "", name, sizeof name);
  const std::string numbers =
      std::to_string(error.request_code) + "." + std::to_string(error.minor_code);
  return name[0] != '\0' ? std::string(name) + " (" + numbers + ")" : "request " + numbers;
}

std::string describe(Display* display, const XErrorEvent& error) {
  char text[256] = {};
  XGetErrorText(display, error.error_code, text, sizeof text);
  return std::string(text) + " in " + requestName(display, error);
}

void printStrayError(const std::string& text) {
  std::fprintf(stderr, "%s: X error: %s\n", programPrefix.c_str(), text.c_str());
}
StrayErrorReport strayErrorReport = printStrayError;

}  // namespace

int onXError(Display* display, XErrorEvent* error) {
  if (display != ourDisplay && otherErrorHandler != nullptr) {
    return otherErrorHandler(display, error);
  }
  for (ErrorTrap* trap = newestTrap; trap != nullptr; trap = trap->older_) {
    if (trap->holds(error->serial)) {
      if (!trap->failed_) {
        trap->failed_ = true;
        trap->text_ = describe(display, *error);
      }
      return 0;
    }
  }
  // Not fatal: a stray error (a request on a window the server already dropped, say) is
  // worth a line, never the end of the program.
  strayErrorReport(describe(display, *error));
  return 0;
}

void setStrayErrorReport(StrayErrorReport report) {
  strayErrorReport = report != nullptr ? report : printStrayError;
}

void connectionLost() {
  // Xlib must not be called again on a broken connection, and stdio may hold a lock of a
  // request in flight, so write(2) and _exit(2) only.
  if (write(STDERR_FILENO, lostMessage.data(), lostLength) < 0) {
    // nothing more can be done
  }
  _exit(kExitLostDisplay);
}

void windowDestroyedElsewhere() {
  std::fprintf(stderr, "%s: another client destroyed the program's window\n",
               programPrefix.c_str());
  _exit(kExitWindowDestroyed);
}

Connection::Connection() {
  programPrefix = posix::programName(posix::commandLine());
  const std::string text = programPrefix + ": lost the connection to the X server\n";
  lostLength = std::min(text.size(), lostMessage.size());
  std::memcpy(lostMessage.data(), text.data(), lostLength);

  // A write to a dead server must reach the IO error handler, not kill us with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);

  const char* name = std::getenv("DISPLAY");
  const DisplayName wanted = parseDisplayName(name);
  checkAuthorityFile(std::getenv("XAUTHORITY"), std::getenv("HOME"));
  // The keyboard extension costs two round trips at the opening and gives the program
  // nothing: the only key handled (the box's) is read through the core mapping.
  XkbIgnoreExtension(True);
  display_ = XOpenDisplay(name);
  if (display_ == nullptr) throw EWindowSystemError("cannot open display " + quoted(name));
  ourDisplay = display_;
  XIOErrorHandler io = XSetIOErrorHandler(onIoError);
  if (io != onIoError) otherIoErrorHandler = io;
  XErrorHandler plain = XSetErrorHandler(onXError);
  if (plain != onXError) otherErrorHandler = plain;

  screen_ = DefaultScreen(display_);
  // Everything below indexes the screen table with this number.
  if (screen_ != wanted.screen || screen_ < 0 || screen_ >= ScreenCount(display_)) {
    XCloseDisplay(display_);
    display_ = nullptr;
    ourDisplay = nullptr;
    throw EWindowSystemError("display " + quoted(name) + " has no screen " +
                             std::to_string(wanted.screen));
  }
  root_ = RootWindow(display_, screen_);
  visual_ = DefaultVisual(display_, screen_);
  depth_ = DefaultDepth(display_, screen_);
  atoms_ = internAtoms(display_);
}

Connection::~Connection() {
  if (display_ == nullptr) return;
  XCloseDisplay(display_);
  ourDisplay = nullptr;
}

ErrorTrap::ErrorTrap(Display* display)
    : display_(display), firstSerial_(NextRequest(display)), older_(newestTrap) {
  newestTrap = this;
}

// A closed trap may outlive newer ones, so it is taken out wherever it is.
ErrorTrap::~ErrorTrap() {
  for (ErrorTrap** link = &newestTrap; *link != nullptr; link = &(*link)->older_) {
    if (*link == this) {
      *link = older_;
      break;
    }
  }
}

bool ErrorTrap::holds(unsigned long serial) const {
  return serial >= firstSerial_ && (!closed_ || serial <= lastSerial_);
}

void ErrorTrap::close() {
  if (closed_) return;
  lastSerial_ = NextRequest(display_) - 1;
  closed_ = true;
}

bool ErrorTrap::failed() {
  const unsigned long last = closed_ ? lastSerial_ : NextRequest(display_) - 1;
  if (last >= firstSerial_ && LastKnownRequestProcessed(display_) < last) XSync(display_, False);
  return failed_;
}

void ErrorTrap::check(const std::string& what) {
  if (failed()) throw EWindowSystemError(what + ": " + text_);
}

}  // namespace tk::x11
