// The window keeps its designed outer rectangle whenever the window manager tells the frame,
// and stops doing so once the user has moved or resized it. No real manager runs: the test
// plays its part, setting _NET_FRAME_EXTENTS and sending the synthetic ConfigureNotify a
// manager sends when it moves a window (ICCCM 4.1.5).
#include "backend_fixture.h"

namespace x11test {
namespace {

class StandInWm {
 public:
  explicit StandInWm(const std::string& name) : d_(XOpenDisplay(name.c_str())) {}
  ~StandInWm() { XCloseDisplay(d_); }
  StandInWm(const StandInWm&) = delete;
  StandInWm& operator=(const StandInWm&) = delete;

  void setExtents(Window w, long left, long right, long top, long bottom) {
    const long values[] = {left, right, top, bottom};
    XChangeProperty(d_, w, XInternAtom(d_, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(values), 4);
    XSync(d_, False);
  }
  // Where the client is on the root, as a manager tells it after moving the frame.
  void tellPosition(Window w, int x, int y, int width, int height) {
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = w;
    e.xconfigure.window = w;
    e.xconfigure.x = x;
    e.xconfigure.y = y;
    e.xconfigure.width = width;
    e.xconfigure.height = height;
    XSendEvent(d_, w, False, StructureNotifyMask, &e);
    XSync(d_, False);
  }

 private:
  Display* d_;
};

enum class Before { Nothing, PositionWithoutExtents, UserMoved, UserResized };

struct SettleCase {
  const char* name;
  Before before;      // what happens before the manager's second frame
  tk::Size expected;  // the client size after it
};

class X11FrameSettling : public BackendTest, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(X11FrameSettling, FollowsTheFrameUntilTheUserMovesOrResizes) {
  start();
  const tk::WindowId w = showWindow(tk::Rect::fromSize(193, 166, 285, 289));
  StandInWm wm(display());
  auto clientIs = [&](tk::Size size) {
    return pump([&] {
      const auto g = observer().geometry(w);
      return g && g->width == size.width && g->height == size.height;
    }, 2s);
  };

  if (GetParam().before == Before::PositionWithoutExtents) {
    // openbox's first ConfigureNotify: the client's place inside a frame not yet told.
    wm.tellPosition(w, 1, 20, 285, 289);
    pumpFor(100ms);
  }
  wm.setExtents(w, 1, 1, 20, 5);
  ASSERT_TRUE(clientIs({283, 264})) << "the first frame was not taken into account";
  EXPECT_EQ(observer().geometry(w), (xtest::Rect{193, 166, 283, 264}));

  switch (GetParam().before) {
    case Before::Nothing:
    case Before::PositionWithoutExtents:
      // The manager's own report of the place it was asked for changes nothing.
      wm.tellPosition(w, 194, 186, 283, 264);
      break;
    case Before::UserMoved:
      wm.tellPosition(w, 301, 220, 283, 264);  // the frame dragged to (300,200)
      break;
    case Before::UserResized:
      observer().resize(w, 400, 300);
      ASSERT_TRUE(clientIs({400, 300}));
      break;
  }
  pumpFor(100ms);

  // The frame changes (another theme, say).
  wm.setExtents(w, 5, 5, 24, 5);
  EXPECT_TRUE(clientIs(GetParam().expected));
  pumpFor(200ms);
  const auto g = observer().geometry(w);
  ASSERT_TRUE(g);
  EXPECT_EQ((tk::Size{g->width, g->height}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, X11FrameSettling,
    ::testing::Values(SettleCase{"NothingElse", Before::Nothing, {275, 260}},
                      SettleCase{"APositionBeforeTheExtents", Before::PositionWithoutExtents,
                                 {275, 260}},
                      SettleCase{"UserMoved", Before::UserMoved, {283, 264}},
                      SettleCase{"UserResized", Before::UserResized, {400, 300}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace x11test
