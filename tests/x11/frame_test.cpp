// The window keeps its designed outer rectangle whenever the window manager tells the frame,
// and stops doing so once the user has moved or resized it. No real manager runs: the test
// plays its part, setting _NET_FRAME_EXTENTS and WM_STATE, sending the synthetic
// ConfigureNotify a manager sends when it moves a window (ICCCM 4.1.5), or putting the
// window into a frame window of its own as a manager that sets no extents does.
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
  // The manager has taken the window in.
  void takeIn(Window w) {
    const long state[] = {NormalState, 0};
    const Atom wmState = XInternAtom(d_, "WM_STATE", False);
    XChangeProperty(d_, w, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XSync(d_, False);
  }
  // A frame window at outer (borders included) holding w at (left, top) inside it.
  Window frame(Window w, const xtest::Rect& outer, int border, int left, int top) {
    const Window f = XCreateSimpleWindow(
        d_, DefaultRootWindow(d_), outer.x, outer.y,
        static_cast<unsigned>(outer.width - 2 * border),
        static_cast<unsigned>(outer.height - 2 * border), static_cast<unsigned>(border), 0, 0);
    XMapWindow(d_, f);
    // As a manager does: the client goes back to the root when the manager's connection ends.
    XAddToSaveSet(d_, w);
    XReparentWindow(d_, w, f, left, top);
    XSync(d_, False);
    return f;
  }
  // The frame fitted to the client as it is now, with margins around it; the top one
  // grown by dy.
  void fit(Window f, Window w, int left, int top, int right, int bottom, int dy) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(d_, w, &root, &x, &y, &width, &height, &border, &depth);
    XResizeWindow(d_, f, width + static_cast<unsigned>(left + right),
                  height + static_cast<unsigned>(top + dy + bottom));
    XMoveWindow(d_, w, left, top + dy);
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
  wm.takeIn(w);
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

// A manager that sets no _NET_FRAME_EXTENTS: the frame is read from the frame window, within
// the bounds the property is held to, and followed until the user moves the window.
struct FrameWindowCase {
  const char* name;
  int border, left, top, right, bottom;  // the frame window's border, the client's margins
  bool believed;
};

class X11FrameWindow : public BackendTest,
                       public ::testing::WithParamInterface<FrameWindowCase> {};

TEST_P(X11FrameWindow, TheFrameWindowGivesTheExtents) {
  const auto& k = GetParam();
  start();
  const tk::WindowId w = showWindow(tk::Rect::fromSize(193, 166, 285, 289));
  StandInWm wm(display());
  const xtest::Rect outer{193, 166, 285 + k.left + k.right + 2 * k.border,
                          289 + k.top + k.bottom + 2 * k.border};
  const Window f = wm.frame(w, outer, k.border, k.left, k.top);
  const tk::Size settled{285 - k.left - k.right - 2 * k.border,
                         289 - k.top - k.bottom - 2 * k.border};
  auto clientIs = [&](tk::Size size) {
    return pump([&] {
      const auto g = observer().geometry(w);
      return g && g->width == size.width && g->height == size.height;
    }, 2s);
  };
  if (!k.believed) {
    pumpFor(300ms);
    EXPECT_EQ(observer().geometry(w)->width, 285) << "an implausible frame was believed";
    EXPECT_EQ(observer().geometry(w)->height, 289);
    return;
  }
  ASSERT_TRUE(clientIs(settled)) << "the frame window was not read";

  // A taller title later: followed.
  wm.takeIn(w);
  wm.fit(f, w, k.left, k.top, k.right, k.bottom, 6);
  EXPECT_TRUE(clientIs({settled.width, settled.height - 6})) << "the frame's change was missed";

  // Once the user has moved the window, a change of the frame is left alone.
  const auto g = observer().geometry(w);
  ASSERT_TRUE(g);
  wm.tellPosition(w, g->x + 50, g->y + 40, g->width, g->height);
  pumpFor(100ms);
  wm.fit(f, w, k.left, k.top, k.right, k.bottom, 12);
  pumpFor(300ms);
  EXPECT_EQ(observer().geometry(w)->height, settled.height - 6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, X11FrameWindow,
    ::testing::Values(FrameWindowCase{"TitleAndBorder", 2, 0, 23, 0, 0, true},
                      FrameWindowCase{"MarginsAllRound", 0, 6, 31, 6, 6, true},
                      // A side above a quarter of the 1280 x 1024 screen.
                      FrameWindowCase{"TitleTooTall", 0, 0, 300, 0, 0, false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace x11test
