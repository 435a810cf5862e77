// A kit for end-to-end tests against a real X server.
//
// Start with XServer (a private Xvfb), optionally a WindowManager on it, then a
// Program under test; talk to the server through a Connection, which reads
// properties and pixels and injects pointer and key input with XTest. Every
// process started here is killed when its owner goes out of scope, so a failing
// test leaves nothing behind.
//
// Xlib stays out of this header (its None/Bool/Status macros clash with test
// code); windows are plain XIDs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace xtest {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;
using WindowId = unsigned long;

// Polls `done` every `interval` until it holds or `timeout` has passed; the
// result is the last answer, so a condition that holds at the deadline counts.
bool pollUntil(const std::function<bool()>& done, Duration timeout = 10s,
               Duration interval = 20ms);

// A fresh directory under the system's temporary directory, removed with its
// contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct ProcessOptions {
  std::vector<std::string> argv;                             // argv[0] is the file to run
  std::vector<std::pair<std::string, std::string>> setEnv;   // added to or replacing the inherited ones
  std::vector<std::string> unsetEnv;
  std::filesystem::path stdoutPath;                          // empty: /dev/null
  std::filesystem::path stderrPath;                          // empty: /dev/null; stdoutPath: the same file
  std::filesystem::path stdinPath;                           // empty: /dev/null
  int passFd = -1;                                           // becomes the child's descriptor 3
  // The child leads a process group of its own, and ending it ends the whole group: for
  // programs that start helpers of their own (a session bus activating services, say).
  bool ownGroup = false;
};

// A child process. The destructor terminates it (SIGTERM, then SIGKILL) and reaps it.
class Process {
 public:
  explicit Process(const ProcessOptions& options);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  // True while the child has not exited (reaps it when it has).
  bool running();
  // The exit code, 128 + signal number for a killed child, or nothing if the
  // child is still running after `timeout`.
  std::optional<int> waitExit(Duration timeout);
  // SIGTERM, a grace period, then SIGKILL; returns the final status as waitExit does.
  int terminate(Duration grace = std::chrono::seconds(2));

 private:
  std::optional<int> reap(bool block);
  void signal(int number);
  pid_t pid_ = -1;
  bool ownGroup_ = false;
  std::optional<int> status_;
};

// What /proc tells of a process: a numeric field of /proc/PID/status ("VmRSS" in kB,
// "Threads", "TracerPid"), and its user plus system CPU time in clock ticks (USER_HZ).
// Nothing when the process or the field is not there.
std::optional<long> procStatus(pid_t pid, const std::string& field);
std::optional<long> cpuTicksOf(pid_t pid);

// Runs a command to completion with DISPLAY set; returns its exit code, or
// nothing if it had to be killed after `timeout`.
std::optional<int> runCommand(const std::vector<std::string>& argv, const std::string& display,
                              Duration timeout = 20s);

struct ServerOptions {
  std::string screen = "1280x1024x24";  // WxHxDepth of screen 0
  std::optional<int> dpi;
  std::vector<std::string> extraArgs;
};

// A private Xvfb on a display it picks itself (-displayfd), started with
// -noreset so root properties such as the resource database survive clients
// disconnecting. Ready to accept connections once constructed.
class XServer {
 public:
  explicit XServer(const ServerOptions& options = {});
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  [[nodiscard]] const std::string& display() const { return display_; }  // ":N"
  // Kills the server now, as a crash would. Close every Connection to it
  // first: Xlib ends the process on a connection that breaks under it.
  void kill();

 private:
  std::unique_ptr<Process> process_;
  std::string display_;
};

// The last five set no _NET_FRAME_EXTENTS (twm, ctwm, pekwm; twm has no EWMH at all) or read
// the corner of a later request as the client's (evilwm, enlightenment).
enum class WmKind {
  NoWm, Openbox, Icewm, Xfwm4, Mutter, Kwin, Fluxbox, I3,
  Twm, Ctwm, Pekwm, Evilwm, Enlightenment
};
inline constexpr WmKind kLastWm = WmKind::Enlightenment;
const char* wmName(WmKind kind);  // "none", "openbox", "icewm", "xfwm4", ...: for test names

// A private D-Bus session bus (desktop window managers start their settings and helper
// services through one); it and everything it activated end with it. The services it
// starts get the environment it was started with (a display among it).
class SessionBus {
 public:
  explicit SessionBus(const ProcessOptions& environment);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  [[nodiscard]] const std::string& address() const { return address_; }

 private:
  std::unique_ptr<Process> process_;
  std::string address_;
};

// A window manager on the server, with a home, a runtime directory and a session bus of
// its own (the user's configuration never reaches the tests, and nothing of one manager
// reaches another). Ready once it has announced itself through _NET_SUPPORTING_WM_CHECK
// and manages a window mapped after that: some managers announce themselves before they
// take MapRequests and drop the ones that come meanwhile. Constructing it with
// WmKind::NoWm does nothing.
class WindowManager {
 public:
  WindowManager(const XServer& server, WmKind kind);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  [[nodiscard]] WmKind kind() const { return kind_; }

 private:
  WmKind kind_;
  TempDir home_;
  std::unique_ptr<SessionBus> bus_;
  std::unique_ptr<Process> process_;
};

// The program under test, on the given display, with its standard error kept
// in a file. Killed on destruction if still running.
class Program {
 public:
  struct Options {
    std::filesystem::path executable;
    std::vector<std::string> args;
    std::optional<std::string> display;  // nothing: DISPLAY unset
    std::vector<std::pair<std::string, std::string>> env;
    // Unless set, an "X error" line on its standard error fails the test at the end.
    bool expectXErrors = false;
  };
  explicit Program(const Options& options);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  [[nodiscard]] pid_t pid() const { return process_->pid(); }
  bool running() { return process_->running(); }
  std::optional<int> waitExit(Duration timeout = 10s) { return process_->waitExit(timeout); }
  [[nodiscard]] std::string stderrText() const;

 private:
  TempDir dir_;
  std::filesystem::path stderrPath_;
  bool expectXErrors_;
  std::unique_ptr<Process> process_;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Extents {
  long left = 0, right = 0, top = 0, bottom = 0;
  friend bool operator==(const Extents&, const Extents&) = default;
};

// "285x289+193+166" and "1,1,20,5" in failure messages.
std::ostream& operator<<(std::ostream& out, const Rect& r);
std::ostream& operator<<(std::ostream& out, const Extents& e);

// 0xRRGGBB.
using Rgb = std::uint32_t;
constexpr Rgb rgb(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }
std::string rgbText(Rgb c);  // "(r,g,b)", for failure messages

// A rectangle of the screen read in one request, decoded to 0xRRGGBB.
class Snapshot {
 public:
  Snapshot(Rect area, std::vector<Rgb> pixels) : area_(area), pixels_(std::move(pixels)) {}
  [[nodiscard]] const Rect& area() const { return area_; }
  // Root coordinates; must lie inside the area.
  [[nodiscard]] Rgb at(int x, int y) const;

 private:
  Rect area_;
  std::vector<Rgb> pixels_;
};

// One client connection to the server. X errors caused by requests made here
// (a window that went away meanwhile, say) are recorded, not fatal.
// While one is alive, X errors other than a vanished window are not fatal to the test (see
// connection.cpp): for tests that send a bad request on purpose.
class ExpectedXErrors {
 public:
  ExpectedXErrors();
  ~ExpectedXErrors();
  ExpectedXErrors(const ExpectedXErrors&) = delete;
  ExpectedXErrors& operator=(const ExpectedXErrors&) = delete;
};

class Connection {
 public:
  explicit Connection(const std::string& display);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  [[nodiscard]] WindowId root() const;
  [[nodiscard]] int screenWidth() const;
  [[nodiscard]] int screenHeight() const;
  void sync();

  // Top-level client windows (those a WM would manage, found through the whole
  // tree, so this works with and without reparenting) whose WM_NAME is `name`.
  std::vector<WindowId> clientsNamed(const std::string& name);
  // Polls for such a window; with `mapped`, only one that is viewable counts.
  std::optional<WindowId> findClient(const std::string& name, Duration timeout = 10s,
                                     bool mapped = true);
  bool exists(WindowId w);
  bool viewable(WindowId w);

  // Properties; nothing (or empty) when absent.
  std::optional<std::string> text(WindowId w, const std::string& property);  // STRING or UTF8_STRING
  std::vector<std::string> atoms(WindowId w, const std::string& property);
  std::vector<long> cardinals(WindowId w, const std::string& property);
  std::optional<long> wmState(WindowId w);  // 1 Normal, 3 Iconic
  std::optional<Extents> frameExtents(WindowId w);
  std::optional<std::pair<std::string, std::string>> wmClass(WindowId w);  // instance, class
  std::optional<long> pid(WindowId w);
  std::optional<Rect> workArea();

  // The client area in root coordinates.
  std::optional<Rect> geometry(WindowId w);
  // The frame as it is seen: the client widened by _NET_FRAME_EXTENTS (the frame window
  // may be larger, mutter's is); the client alone when the manager set no extents.
  std::optional<Rect> outer(WindowId w);
  // The frame window around w (its ancestor just below the root), borders included: the
  // outer rectangle under a manager that sets no _NET_FRAME_EXTENTS. w's own rectangle
  // when it is not reparented.
  std::optional<Rect> frameWindowRect(WindowId w);

  // Screen pixels, whatever the depth of the visual.
  Rgb pixel(int x, int y);
  Rgb clientPixel(WindowId w, int x, int y);
  // What the window's owner drew at client (x, y), read from the window itself: under a
  // compositing manager that is the window's own pixmap, before the manager composes it.
  Rgb drawnPixel(WindowId w, int x, int y);
  Snapshot snapshot(Rect area);
  Snapshot clientSnapshot(WindowId w);

  // Real input through XTest, flushed and synced.
  void movePointer(int x, int y);
  // The same move left in Xlib's buffer, for a caller that times its own sending:
  // flush() sends what is buffered, sync() also waits until the server has handled it.
  void queuePointerMove(int x, int y);
  void flush();
  void moveInClient(WindowId w, int x, int y);
  void pressButton(unsigned button);
  // A press that lands on w (or a window inside it) or not at all: false, with nothing
  // sent, when the pointer is over anything else, say the frame or the desktop of a window
  // that is being moved.
  bool pressButtonOn(WindowId w, unsigned button);
  // A release that does not land on w's frame: over its title bar or buttons the pointer
  // is first taken to w's centre, since a manager still holding the pointer from the press
  // may take a release there for a click (openbox then closes the window). True if so.
  bool releaseButtonOffFrame(WindowId w, unsigned button);
  void releaseButton(unsigned button);
  void pressKey(const std::string& keysym);  // "Return", "Escape"
  void releaseKey(const std::string& keysym);
  void tapKey(const std::string& keysym);

  // Window commands as a window manager or a user would give them.
  void sendDeleteWindow(WindowId w);
  void resize(WindowId w, int width, int height);

  // A top-level window of this connection's own, one colour all over, named `name`.
  // With overrideRedirect the window manager leaves it alone: it stays exactly at `area`,
  // above the others. Mapped when this returns (for an override-redirect one) or asked to be.
  WindowId openWindow(Rect area, Rgb color, const std::string& name, bool overrideRedirect);
  void mapWindow(WindowId w);
  void unmapWindow(WindowId w);
  void destroyWindow(WindowId w);

  // The last X error code seen on this connection since the previous call (0: none).
  int takeError();

 private:
  void grabServerWithPointerInPlace();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Records every top-level window mapped on the server from its construction
// on, with the names it carried, so a test can say that a window was never
// shown even if it only flashed up. Call pump() now and then (or let
// everMapped() do it).
class MapWatch {
 public:
  explicit MapWatch(const std::string& display);
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  void pump();
  bool everMapped(const std::string& wmName);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Saves the screen as a PNG (ImageMagick's import); for looking at while developing.
bool screenshot(const std::string& display, const std::filesystem::path& file);

}  // namespace xtest
