// What every end-to-end test on sway starts from: the compositor, the program as a
// native Wayland client, and the client area found from sway's tree and the frame the
// program draws itself when sway draws none.
//
// Coordinates are buffer pixels, as on X11 they are screen pixels: at scale 2 the
// client area is twice as large as its logical size, and so are the layout's places.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "session.h"
#include "wltest.h"

namespace wle2e {

using namespace std::chrono_literals;
using e2e::Point;
using e2e::Shown;
using xtest::Rect;
using xtest::Rgb;

// Who draws the window's frame: sway, when the program's request for server-side
// decorations is granted, or the program, when sway answers client-side.
enum class Frame { Sway, Own };
std::string frameName(Frame f);  // "SwayFrame", "OwnFrame": for test names
inline void PrintTo(Frame f, std::ostream* os) { *os << frameName(f); }

// The program's own frame, in logical pixels: a border all round and a title bar above
// the client, the top border included, so that the outer size is the designed one.
inline constexpr int kOwnBorder = 4;
inline constexpr int kOwnTitle = 24;
// The window as designed, outer size with the frame the program draws itself.
inline constexpr int kDesignedWidth = 285;
inline constexpr int kDesignedHeight = 289;

struct SessionOptions {
  Frame frame = Frame::Sway;
  int scale = 1;
  bool floating = true;
  // The program's X11 backend on sway's X server, instead of its Wayland one.
  bool x11 = false;
};

class Session {
 public:
  explicit Session(const SessionOptions& options = {});

  wltest::Sway sway;
  std::optional<xtest::Program> program;

  [[nodiscard]] Frame frame() const { return frame_; }
  [[nodiscard]] int scale() const { return sway.scale(); }

  // Starts the program, forced onto its Wayland backend (or its X11 one, in sway's
  // network namespace), and does not wait.
  void launch(const std::vector<std::string>& args = {},
              const std::vector<std::pair<std::string, std::string>>& env = {},
              const std::string& executable = HOVER_EXE);
  // Starts the program and waits for Form1 in sway's tree and its picture painted with
  // its top-left at imageAt (client buffer pixels); fails the test when either does not
  // happen.
  bool start(const std::vector<std::string>& args = {}, Point imageAt = e2e::kImageAt);
  // Waits for the picture to be painted at imageAt, and takes it as Image1's place.
  bool waitImageAt(Point imageAt);

  // The window's surface and its client area, in physical pixels of the layout.
  std::optional<wltest::View> view(const std::string& title = "Form1");
  [[nodiscard]] Rect client(const wltest::View& v) const;
  Rect client();

  // What a person sees of the client area, in client coordinates.
  xtest::Snapshot clientSnapshot();
  Rgb clientPixel(int x, int y);
  // Which picture Image1 shows, and where it is (client buffer pixels).
  Shown shown();
  bool waitShown(Shown s);
  [[nodiscard]] Point imageAt() const { return imageAt_; }

  // Moves the pointer to client buffer pixels (they may lie outside the client area).
  void moveInClient(int x, int y);
  // Asks sway for a client area of this size (at scale 1) and waits until its tree shows
  // it; false when sway refused or the size did not come.
  bool resizeClient(int width, int height);

  // With HOVER_E2E_SHOTS=<dir> set, saves the output as <dir>/<test>-<label>.png.
  void shot(const std::string& label);

 private:
  Frame frame_;
  bool x11_;
  std::optional<Rect> client_;  // from the start; client() reads it anew
  Point imageAt_ = e2e::kImageAt;
};

// Everything of the client area outside Image1 is the button face; inside it, every pixel
// is either the face (the keyed-out white) or a pure red of the disc, and exactly the
// disc's pixels are red: no fringe, no blend, nothing missing.
void expectOnlyDiscOverFace(const xtest::Snapshot& client, Point imageAt);

}  // namespace wle2e
