// What every end-to-end test starts from: a private X server, maybe a window
// manager, a connection for looking and poking, and the program; and what the suites of
// every platform share: the picture's facts, how to tell which picture shows, and where
// screenshots go.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "walks.h"
#include "xtest.h"

namespace e2e {

using namespace std::chrono_literals;
using xtest::Rgb;
using xtest::WindowId;
using xtest::WmKind;

struct Point {
  int x = 0, y = 0;
};

// The layer's button face, the window's background.
inline constexpr Rgb kFace = xtest::rgb(240, 240, 240);
inline constexpr Rgb kRed = xtest::rgb(255, 0, 0);

// The frame's top-left and outer size as designed.
inline constexpr xtest::Rect kDesignedOuter{193, 166, 285, 289};

// Image1's designed place in the client area at 96 (and 100) dpi, and the
// picture's facts that the checks lean on.
inline constexpr Point kImageAt{32, 16};
inline constexpr int kPictureSize = 103;
inline constexpr int kControlSize = 105;
inline constexpr int kDiscCentre = 51;  // in the picture
inline constexpr int kDiscPixels = 8049;

// Red along the centre row, 40 and 50 pixels left of the centre.
struct RowReds {
  unsigned at40, at50;
};
inline constexpr RowReds kNormalReds{177, 102};
inline constexpr RowReds kHoverReds{234, 173};

// Every window manager the suites run under, no manager first. The ones of the common
// desktops (xfwm4, mutter, kwin, fluxbox, i3) cost more to start than openbox and icewm.
inline const std::vector<WmKind> kEveryWm = {
    WmKind::NoWm,  WmKind::Openbox, WmKind::Icewm,   WmKind::Xfwm4,
    WmKind::Mutter, WmKind::Kwin,   WmKind::Fluxbox, WmKind::I3};

// Managers that put a frame around the window and set no _NET_FRAME_EXTENTS, or read the
// corner of a later request as the client's: suites that run under every manager run
// under these as well, beside kEveryWm.
inline const std::vector<WmKind> kFrameOnlyWms = {WmKind::Twm, WmKind::Ctwm, WmKind::Pekwm,
                                                  WmKind::Evilwm, WmKind::Enlightenment};
inline bool setsNoExtents(WmKind wm) {
  return wm == WmKind::Twm || wm == WmKind::Ctwm || wm == WmKind::Pekwm;
}
// No _NET_CLOSE_WINDOW that closes anything (twm has no EWMH, the others ignore it).
inline bool closesByTaskBar(WmKind wm) {
  return wm != WmKind::Twm && wm != WmKind::Ctwm && wm != WmKind::Pekwm &&
         wm != WmKind::Evilwm && wm != WmKind::Enlightenment;
}

// A tiling manager decides the window's position and size itself and has no maximised or
// minimised state.
inline bool tiles(WmKind wm) { return wm == WmKind::I3; }

using walks::Shown;
using walks::shownText;
// Which picture Image1 shows, from two pixels of its centre row: 40 and 50 pixels left of
// the disc's centre.
Shown shownBy(Rgb at40, Rgb at50);

// For a failure message: whether the program still runs, and its standard error.
std::string programReport(xtest::Program& program);

// Where the running test's screenshot `label` goes: <dir>/<suite>.<test>-<label>.png with
// HOVER_E2E_SHOTS=<dir> set, nowhere otherwise.
std::optional<std::filesystem::path> shotPath(const std::string& label);

class Session {
 public:
  explicit Session(WmKind wm, const xtest::ServerOptions& server = {});

  xtest::XServer server;
  xtest::WindowManager wm;
  xtest::Connection x;
  std::optional<xtest::Program> program;

  // Starts the program and does not wait.
  void launch(const std::vector<std::string>& args = {},
              const std::vector<std::pair<std::string, std::string>>& env = {},
              const std::string& executable = HOVER_EXE);
  // Starts the program and waits for its window "Form1" to be mapped and for
  // the disc to be painted at `imageAt`; fails the test when either does not happen.
  WindowId start(const std::vector<std::string>& args = {}, Point imageAt = kImageAt);

  // Which picture Image1 shows, read from two pixels of the centre row.
  Shown shown(WindowId w, Point imageAt = kImageAt);
  bool waitShown(WindowId w, Shown s, Point imageAt = kImageAt);

  [[nodiscard]] bool hasFrame() const { return wm.kind() != WmKind::NoWm; }
  xtest::Extents extents(WindowId w);
  // The frame's rectangle: the client grown by the frame extents, or the frame window
  // under a manager that sets none.
  xtest::Rect outer(WindowId w);
  // Waits for the frame to settle at `r` (a window manager may still be
  // placing it just after the map); returns the rectangle it has then.
  xtest::Rect waitOuter(WindowId w, xtest::Rect r);

  // With HOVER_E2E_SHOTS=<dir> set, saves the screen as <dir>/<test>-<label>.png.
  void shot(const std::string& label);
};

// Waits for `w` to be painted: Image1's disc centre pure red, and the client's
// bottom-right corner the background of its top-left (no bar there, as at the designed
// size and larger).
bool waitPainted(xtest::Connection& x, WindowId w, Point imageAt = kImageAt);

// Waits until what the screen shows of `w` stops changing: a compositing manager (mutter)
// fades a window in after the program has painted it.
bool waitSteady(xtest::Connection& x, WindowId w);

// Where the picture's top-left lies in the client, found from the bounding box
// of its pure red pixels (the disc spans picture columns and rows 1 to 101);
// nothing when no red is seen. Only the top and left edges are used, so the
// picture may be cut off at the right or bottom.
std::optional<Point> pictureOrigin(const xtest::Snapshot& client);

// Parameter names for gtest.
std::string wmParamName(const testing::TestParamInfo<WmKind>& info);

}  // namespace e2e
