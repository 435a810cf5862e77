// A kit for end-to-end tests against real Wayland compositors, beside the X kit
// (xtest.h), whose processes, temporary directories and polling it shares.
//
// Sway runs headless as an unprivileged user in its own runtime directory: a Sway
// object owns the compositor, a virtual pointer and keyboard held open for its whole
// life (a headless seat has neither otherwise), pixels through grim and geometry and
// commands through swaymsg. Weston runs headless for paint-only checks (it has no
// seat), with its screenshots. Every process started here is ended by its owner, so
// a failing test leaves nothing running.
//
// Pixels are the output's physical pixels (buffer pixels: at scale 2 twice the
// logical ones); sway's own geometry is logical and the kit converts.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xtest.h"

namespace wltest {

using namespace std::chrono_literals;
using xtest::Duration;
using xtest::Rect;
using xtest::Rgb;
using xtest::Snapshot;
using Env = std::vector<std::pair<std::string, std::string>>;

// A picture file read into 0xRRGGBB pixels: binary PPM (P6) and PAM (P7, RGB or
// RGB_ALPHA; pixels that are not opaque are taken as composited over black). Throws
// std::runtime_error with the reason on anything else or on a cut-short file.
Snapshot readNetpbm(const std::string& data, int originX = 0, int originY = 0);

// Decoded JSON, enough for swaymsg's answers.
class Json {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };
  static Json parse(const std::string& text);  // throws std::runtime_error

  [[nodiscard]] Kind kind() const { return kind_; }
  [[nodiscard]] bool isNull() const { return kind_ == Kind::Null; }
  [[nodiscard]] double number() const { return number_; }
  [[nodiscard]] bool boolean() const { return boolean_; }
  [[nodiscard]] const std::string& string() const { return string_; }
  [[nodiscard]] const std::vector<Json>& items() const { return items_; }
  // The member named `key`, or a null value when there is none (or this is no object).
  [[nodiscard]] const Json& operator[](const std::string& key) const;
  // The number as an int; 0 for one that is not a number or does not fit.
  [[nodiscard]] int integer() const {
    return number_ >= -2147483648.0 && number_ <= 2147483647.0 ? static_cast<int>(number_) : 0;
  }

 private:
  friend class JsonParser;
  Kind kind_ = Kind::Null;
  bool boolean_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<Json> items_;
  std::map<std::string, Json> members_;
};

// Linux input codes of the pointer's buttons.
inline constexpr unsigned kLeftButton = 272;
inline constexpr unsigned kRightButton = 273;
inline constexpr unsigned kMiddleButton = 274;

// A virtual pointer of the compositor's, held by this process through its own
// connection. Every request is followed by a round trip, so when a call returns the
// compositor has handled it and sent its events on.
class VirtualPointer {
 public:
  // `socket` is the Wayland socket's full path; `width` x `height` the size of the
  // output in physical pixels, the unit of moveTo.
  VirtualPointer(const std::filesystem::path& socket, int width, int height);
  ~VirtualPointer();
  VirtualPointer(const VirtualPointer&) = delete;
  VirtualPointer& operator=(const VirtualPointer&) = delete;

  // Physical pixels of the (single) output at the layout's origin: an absolute move is
  // a fraction of the layout, so this stays exact at every scale.
  void moveTo(double x, double y);
  void moveBy(double dx, double dy);  // logical pixels, as a mouse moves
  void press(unsigned button);
  void release(unsigned button);

  struct Objects;  // the connection and the device, kept out of this header

 private:
  void button(unsigned code, bool pressed);
  std::unique_ptr<Objects> objects_;
  int width_, height_;
  unsigned time_ = 0;
};

// Linux input codes of the keys the boxes answer.
inline constexpr unsigned kKeyEscape = 1;
inline constexpr unsigned kKeyReturn = 28;
inline constexpr unsigned kKeySpace = 57;
inline constexpr unsigned kKeyKeypadEnter = 96;

// A virtual keyboard of the compositor's, held as the pointer is (a headless seat has no
// keyboard either); each request is followed by a round trip.
class VirtualKeyboard {
 public:
  explicit VirtualKeyboard(const std::filesystem::path& socket);
  ~VirtualKeyboard();
  VirtualKeyboard(const VirtualKeyboard&) = delete;
  VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

  void press(unsigned code);
  void release(unsigned code);
  void tap(unsigned code);

  struct Objects;  // the connection and the device, kept out of this header

 private:
  std::unique_ptr<Objects> objects_;
  unsigned time_ = 0;
};

// A window as sway's tree shows it, in physical pixels of the layout.
struct View {
  Rect outer;    // the container: the window with sway's border and title bar
  Rect content;  // the client's surface (its window geometry)
  std::string border;  // "normal", "pixel", "none" or "csd"
  std::string appId, name;  // app_id (empty for X11 windows) and title
  long pid = 0;
  bool floating = false;
};

// Rules for the windows of app_id "hover" (and of WM_CLASS "Hover" under Xwayland).
struct SwayOptions {
  bool xwayland = false;  // an X server for X11 clients (in private namespaces, see Sway)
  bool floating = true;   // they float, the one titled Form1 at (193,166); otherwise tiled
  // Whether sway answers a request for server-side decorations with its own title bar
  // (its default), or tells the window to draw its own (the rule "border csd").
  bool serverDecorations = true;
};

// Whether this system lets the tests make the private mount and network namespaces that
// sway's X server runs in (a user namespace of the user's own without root). Inside a
// chroot, or where unprivileged user namespaces are switched off, it does not.
bool xwaylandNamespacesPermitted();

// sway 1.7, headless, pixman rendering, one 1024 x 768 output HEADLESS-1, as user nobody
// when the tests run as root (sway refuses root), otherwise as the tests' own user.
//
// With xwayland, sway and its X server run in private mount and network namespaces:
// sway's X server takes a display number of its own choosing, and this keeps it, its
// lock file and its socket out of sight of every other X server and client on the
// machine. X clients enter its network namespace through xCommand().
class Sway {
 public:
  explicit Sway(const SwayOptions& options = {});
  ~Sway();
  Sway(const Sway&) = delete;
  Sway& operator=(const Sway&) = delete;

  [[nodiscard]] pid_t pid() const { return process_->pid(); }
  // WAYLAND_DISPLAY and XDG_RUNTIME_DIR for a Wayland client of this compositor.
  [[nodiscard]] Env clientEnv() const;
  [[nodiscard]] const std::filesystem::path& runtimeDir() const { return runtime_.path(); }
  [[nodiscard]] std::string log() const;  // sway's own output, for failure messages
  bool running() { return process_->running(); }
  // Ends sway at once, as a crash would.
  void crash();

  // swaymsg with these arguments; its output, or nothing when it failed.
  std::optional<std::string> message(const std::vector<std::string>& args);
  // A command (as in sway's configuration); true when sway answered success.
  bool command(const std::string& command);
  std::optional<Json> tree();

  // The windows matching `criteria` (sway's own: app_id=hover, pid=123, title="Form1").
  std::vector<View> views(const std::string& criteria);
  std::optional<View> view(const std::string& criteria);
  // Polls until exactly one such window is in the tree, with a content rectangle. (sway
  // lists a window before the screen shows it: tests wait for its pixels too.)
  std::optional<View> waitView(const std::string& criteria, Duration timeout = 10s);
  bool kill(const std::string& criteria);

  // The output's scale; sway tells its clients the new scale at once.
  bool setScale(int scale);
  [[nodiscard]] int scale() const { return scale_; }
  [[nodiscard]] int outputWidth() const { return 1024; }   // physical pixels
  [[nodiscard]] int outputHeight() const { return 768; }

  VirtualPointer& pointer() { return *pointer_; }
  VirtualKeyboard& keyboard() { return *keyboard_; }
  // Physical pixels of the layout read through grim; `area` must lie on the output.
  Snapshot grab(Rect area);
  // The whole output as a PNG file, for looking at.
  bool screenshot(const std::filesystem::path& file);

  // With xwayland: the X display, and `argv` wrapped to run in sway's network namespace.
  [[nodiscard]] std::string xDisplay();
  [[nodiscard]] std::vector<std::string> xCommand(const std::vector<std::string>& argv) const;
  // Lets root's X clients in (the X server admits only sway's user); nothing to do when
  // sway runs as the tests' own user.
  bool allowRootX();

 private:
  xtest::TempDir runtime_;
  std::filesystem::path socket_, ipc_;
  std::unique_ptr<xtest::Process> process_;
  std::unique_ptr<VirtualPointer> pointer_;
  std::unique_ptr<VirtualKeyboard> keyboard_;
  int scale_ = 1;
};

// weston 10, headless, pixman rendering, 1024 x 768, run by root in a runtime directory
// of its own. It has no seat and no way to be driven from outside: paint only.
class Weston {
 public:
  Weston();
  ~Weston();
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  [[nodiscard]] Env clientEnv() const;
  [[nodiscard]] std::string log() const;
  // The whole output through weston-screenshooter.
  std::optional<Snapshot> grab();
  bool screenshot(const std::filesystem::path& file);

 private:
  std::optional<std::filesystem::path> shoot(xtest::TempDir& dir);
  xtest::TempDir runtime_;
  std::unique_ptr<xtest::Process> process_;
};

// A compositor nested on a private Xvfb (1024 x 768) in a home, runtime directory and
// session bus of its own (the services the bus starts take its environment, and would write
// into the real home otherwise): its window is the X server's, so pixels come from the root
// and the pointer is the X server's (XTest). What kwin and mutter share.
class NestedCompositor {
 public:
  NestedCompositor(const NestedCompositor&) = delete;
  NestedCompositor& operator=(const NestedCompositor&) = delete;

  [[nodiscard]] Env clientEnv() const;
  [[nodiscard]] const std::string& display() const { return server_.display(); }
  [[nodiscard]] std::string log() const;

 protected:
  // `socket` is the Wayland socket's name in the runtime directory, `name` the
  // compositor's for messages.
  NestedCompositor(std::string name, std::string socket);
  ~NestedCompositor();
  [[nodiscard]] const std::filesystem::path& home() const { return home_.path(); }
  // Starts argv with the environment and extra variables, and waits until it answers.
  void start(std::vector<std::string> argv, const Env& extra);

 private:
  std::string name_;
  std::string socket_;
  xtest::XServer server_;
  xtest::TempDir home_;
  std::unique_ptr<xtest::SessionBus> bus_;
  std::unique_ptr<xtest::Process> process_;
};

// kwin_wayland 5.27 nested on a private Xvfb (1024 x 768), in a home, runtime directory
// and session bus of its own, at an output scale of its command line (fractional ones
// among them: it then offers wp_fractional_scale_manager_v1). Its output is an X window at
// the root's origin, one X pixel per physical pixel of the output: pixels are read from
// the root and the pointer is the X server's, moved with XTest. Runs from a plain copy of
// its binary: the installed one carries a file capability that a container's bounding set
// refuses ("Operation not permitted").
class Kwin : public NestedCompositor {
 public:
  explicit Kwin(double scale);
  // The one client window's surface in physical pixels: what is neither the black of the
  // empty output nor the Breeze title bar above it. Nothing when no window shows.
  static std::optional<Rect> clientArea(xtest::Connection& x);
};

// mutter 43 nested on a private Xvfb (1024 x 768), its output 1000 x 740 at scale 1, in a
// home, runtime directory and session bus of its own (the services the bus starts take its
// environment, and would write into the real home otherwise). It offers no xdg-decoration:
// a window draws its own frame. Pixels from the root, the pointer the X server's (XTest).
class Mutter : public NestedCompositor {
 public:
  Mutter();
};

// Runs `argv` to completion with `env` added, its standard output kept; nothing when it
// failed or had to be killed after `timeout`.
std::optional<std::string> capture(const std::vector<std::string>& argv, const Env& env,
                                   Duration timeout = 20s);

// True once a client can connect to the Wayland socket at `socket` and make a round trip.
bool answers(const std::filesystem::path& socket);

// A saved copy of a snapshot as a PNG file (through ImageMagick), for looking at.
bool savePng(const Snapshot& shot, const std::filesystem::path& file);

}  // namespace wltest
