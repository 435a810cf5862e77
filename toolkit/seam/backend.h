// The seam between the component layer and a windowing system.
//
// A backend knows windows, pixels, pointer events, timers, fonts and message boxes; it knows
// nothing of components. It reports what happened as small Event records and the layer
// decides what they mean (who gets a pointer move, what a tick does). Each windowing
// system's backend has its own folder beside the seam's (toolkit/x11, toolkit/wayland,
// toolkit/win32), with what the drawn backends share in toolkit/drawn and what the POSIX
// ones share in toolkit/posix; the layer's tests use an in-memory one
// (tests/support/memory_backend.*). All of them build on this folder and on nothing else of
// the layer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "geometry.h"
#include "pixels.h"

namespace tk {

using WindowId = std::uint32_t;  // 0 is no window
using TimerId = std::uint32_t;   // 0 is no timer

enum class ShowState { Normal, Maximized, Minimized };

enum class MouseButton : std::uint8_t { None, Left, Middle, Right };

// Buttons and modifiers held at the time of an event.
enum ShiftFlag : unsigned {
  ssShift = 1U << 0,
  ssAlt = 1U << 1,
  ssCtrl = 1U << 2,
  ssLeft = 1U << 3,
  ssRight = 1U << 4,
  ssMiddle = 1U << 5,
};
using ShiftState = unsigned;

// The flag a held button sets.
constexpr ShiftState shiftFlagOf(MouseButton b) {
  switch (b) {
    case MouseButton::Left: return ssLeft;
    case MouseButton::Middle: return ssMiddle;
    case MouseButton::Right: return ssRight;
    case MouseButton::None: break;
  }
  return 0;
}

struct Event {
  enum class Kind : std::uint8_t {
    PointerMove,   // x, y relative to the client window; may lie outside it during a grab
    ButtonDown,    // button, x, y
    ButtonUp,      // button, x, y
    PointerGrabLost,  // the server took the pointer away (another client grabbed it)
    Expose,        // area needs repainting
    Resized,       // size is the new client size
    StateChanged,  // show is the new state as the window manager sees it
    DensityChanged,  // the window went to a screen of another density; code: pixels per inch
    CloseRequest,  // the user asked to close the window
    Timer,         // timer ticked (missed ticks are folded into one)
    Quit,          // the process was asked to end (SIGTERM, SIGINT); code is the exit code
    Scrolled,      // the user moved the system's scroll bars; pos: the new positions
  };
  Kind kind = Kind::Expose;
  WindowId window = 0;
  TimerId timer = 0;
  MouseButton button = MouseButton::None;
  ShiftState shift = 0;
  Point pos;
  Rect area;
  Size size;
  ShowState show = ShowState::Normal;
  int code = 0;
  // PointerMove, ButtonDown: the pointer is over the window itself. False while a button's
  // grab delivers them with the pointer over another window, or outside.
  bool overWindow = true;
};

// What a top-level window looks like before it is shown.
struct WindowRequest {
  std::string caption;
  std::string iconName;   // what a task bar shows for the program
  Rect outer;             // frame's top-left and outer size, including the decorations
  WindowId owner = 0;     // the application window: group leader and owner
  const PixelImage* icon = nullptr;  // 32 x 32; may be null
};

struct FontRequest {
  std::string name;
  int height = 0;  // negative: character height in pixels, without internal leading
};

// One of a window's automatic scroll bars, as the layer lays it out.
struct ScrollBarState {
  bool visible = false;
  int range = 0;     // the extent of what scrolls
  int page = 0;      // how much of it the window shows
  int position = 0;  // the first pixel shown
  int line = 1;      // one step of the bar's arrows
};

enum class BoxIcon { Error };

struct BoxRequest {
  std::string title;
  std::string text;     // lines separated by "\r\n" or "\n"
  BoxIcon icon = BoxIcon::Error;
  WindowId owner = 0;   // 0: no owner (modal to the whole program)
};

class Backend {
 public:
  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  virtual ~Backend() = default;

  // --- screen ---------------------------------------------------------------------------
  // Pixels per inch, as whole pixels.
  virtual int screenDensity() = 0;
  [[nodiscard]] virtual ColorResolution colorResolution() const = 0;
  [[nodiscard]] virtual Size screenSize() const = 0;
  // Height in pixels of the text "0" in that font: ascent plus descent.
  virtual int textHeight(const FontRequest& font) = 0;
  // The show state the launcher asked for.
  virtual ShowState startupShowState() = 0;
  // The colour the user chose for the faces of buttons and dialogs, where the system has
  // one; none: the layer's own. Asked for at each paint; a backend whose colour changes
  // exposes its windows.
  [[nodiscard]] virtual std::optional<Rgb> buttonFace() const { return std::nullopt; }

  // --- windows --------------------------------------------------------------------------
  // The application's own window: never shown; it leads the program's window group.
  virtual WindowId createApplicationWindow(const std::string& title, const PixelImage* icon) = 0;
  // A top-level window, created hidden. Throws EWindowSystemError on failure.
  virtual WindowId createWindow(const WindowRequest& request) = 0;
  virtual void showWindow(WindowId window, ShowState state) = 0;
  virtual void destroyWindow(WindowId window) = 0;
  [[nodiscard]] virtual Size clientSize(WindowId window) const = 0;

  // --- scroll bars ----------------------------------------------------------------------
  // How thick the scroll bars are that the system draws beside a window's client area; 0
  // where the layer draws its own inside it. A backend with system bars counts the room of
  // the bars it shows into the size it reports (clientSize, Resized), so that the layer
  // lays out as for its own bars; it shows them as setScrollBars says, and reports the
  // positions the user scrolls them to (Scrolled).
  [[nodiscard]] virtual int systemScrollBarThickness() const { return 0; }
  virtual void setScrollBars(WindowId, const ScrollBarState& /*horizontal*/,
                             const ScrollBarState& /*vertical*/) {}

  // --- pixels ---------------------------------------------------------------------------
  // A window is painted in bands of at most kMaxBandPixels pixels, whatever its size, so
  // that the memory painting takes stays the same from the designed window to a maximised
  // one on the largest screen. For each band the layer borrows memory from the backend
  // (lendBand), writes every pixel of the band into it, and hands it back (putPixels). The
  // memory is the backend's to choose: the buffer the upload reads (shared memory with the
  // server, a DIB section's bits), so that the band reaches the screen without being
  // copied on the way.
  static constexpr int kMaxBandPixels = 1 << 16;
  //
  // A paint is for the client size the layer knows: clientSize when the window is made, then
  // the size of each Resized event it has taken. The window may have another by then, with
  // its Resized event still queued; that event brings a paint of the whole new client, so a
  // backend may drop the bands painted for the old size instead of showing them.
  //
  // Memory for the pixels of `area` of a paint for a client of size `client`: area in client
  // coordinates, not empty, at most kMaxBandPixels pixels. The band carries `client` back
  // to putPixels. It stays valid until the next lendBand or putPixels of any window; a band
  // that is never put is dropped. Throws EOutOfResources when the memory cannot be had.
  virtual PixelBand lendBand(WindowId window, const Rect& area, Size client) = 0;
  // Shows the band's pixels at band.area of the window (what lies outside the client is
  // dropped) and takes the memory back. The band must come from this backend's last
  // lendBand. Requests may be queued: they reach the screen when the loop next waits.
  virtual void putPixels(WindowId window, const PixelBand& band) = 0;
  // Shows colour at every pixel of area (client coordinates; what lies outside the client
  // is dropped), as bands would. A backend whose window system fills by itself lets it:
  // the plain background of a maximised window is most of its pixels, and painting them
  // only to upload them costs more than the rest of a start-up. Client is the size the
  // fill is for, as with a band. By default, bands.
  virtual void fillPixels(WindowId window, const Rect& area, Size client, Rgb colour);

  // --- timers ---------------------------------------------------------------------------
  // A periodic timer. Returns 0 when the system refuses one.
  virtual TimerId createTimer(unsigned intervalMs) = 0;
  virtual void destroyTimer(TimerId timer) = 0;

  // --- the loop -------------------------------------------------------------------------
  // Takes the next event. Window events come first, in order; a timer's tick only when no
  // window event waits. Without wait, returns false at once if nothing is there; with wait,
  // sleeps until something arrives.
  virtual bool nextEvent(Event& event, bool wait) = 0;

  // --- boxes ----------------------------------------------------------------------------
  // Shows a modal message box and returns when it is dismissed. While it is up, input to
  // the program's other windows is dropped, their Expose and Resized events go to repaint,
  // and everything else waits until the box is gone.
  virtual void showMessageBox(const BoxRequest& box,
                              const std::function<void(const Event&)>& repaint) = 0;
};

// What the program tells the platform about itself at start.
struct PlatformOptions {
  // The environment variable that forces a backend where the platform has several
  // ("wayland" or "x11"); none when null.
  const char* backendVariable = nullptr;
};

// The backend of the platform the program was built for. Throws EWindowSystemError when
// there is no display to connect to.
std::unique_ptr<Backend> createPlatformBackend(const PlatformOptions& options = {});

}  // namespace tk
