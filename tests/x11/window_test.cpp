// Top-level windows as the window manager and the task bar see them.
#include <unistd.h>

#include <algorithm>

#include "backend_fixture.h"

namespace x11test {
namespace {

using tk::Rect;
using tk::ShowState;
using xtest::WmKind;

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Red grows with x and green with y in steps of 8, up to 248, so every pixel is different and
// swapped rows, columns or channels show up in the comparison.
tk::PixelImage testIcon() {
  tk::PixelImage icon{32, 32, std::vector<tk::Rgb>(32 * 32)};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      icon.at(x, y) = tk::makeRgb(static_cast<unsigned>(x * 8), static_cast<unsigned>(y * 8), 0x80);
    }
  }
  return icon;
}

class X11Window : public BackendTest {};

TEST_F(X11Window, NamesClassGroupAndIconAreSetBeforeTheFirstMap) {
  start();
  const tk::PixelImage icon = testIcon();
  const tk::WindowId app = backend().createApplicationWindow("Hover", &icon);
  tk::WindowRequest request;
  request.caption = "Form1 \xc3\xa9t\xc3\xa9";  // Latin-1 fits WM_NAME, UTF-8 in _NET_WM_NAME
  request.iconName = "Hover";
  request.outer = Rect::fromSize(10, 10, 200, 150);
  request.owner = app;
  request.icon = &icon;
  const tk::WindowId w = backend().createWindow(request);
  observer().sync();

  // Each accented letter is the two bytes C3 A9 in the caption and the single byte E9 here, while
  // _NET_WM_NAME keeps the caption byte for byte.
  EXPECT_EQ(observer().text(w, "WM_NAME"), "Form1 \xe9t\xe9");
  EXPECT_EQ(observer().text(w, "_NET_WM_NAME"), request.caption);
  EXPECT_EQ(observer().text(w, "WM_ICON_NAME"), "Hover");
  EXPECT_EQ(observer().text(w, "_NET_WM_ICON_NAME"), "Hover");
  // The test program's file name stands in for the program's; the class is the title's.
  EXPECT_EQ(observer().wmClass(w), std::make_pair(std::string("x11_tests"),
                                                  std::string("Hover")));
  EXPECT_EQ(observer().pid(w), getpid());
  EXPECT_TRUE(observer().text(w, "WM_CLIENT_MACHINE").has_value());
  const auto protocols = observer().atoms(w, "WM_PROTOCOLS");
  EXPECT_TRUE(contains(protocols, "WM_DELETE_WINDOW"));
  EXPECT_TRUE(contains(protocols, "_NET_WM_PING"));

  // The hidden application window leads the group.
  EXPECT_EQ(observer().cardinals(w, "WM_CLIENT_LEADER"), std::vector<long>{long{app}});
  // WM_HINTS holds nine items: flags, input, initial_state, icon_pixmap and so on, with
  // window_group last at index 8. The size is asserted first because the indexing is unchecked.
  const auto hints = observer().cardinals(w, "WM_HINTS");
  ASSERT_EQ(hints.size(), 9U);
  EXPECT_EQ(hints[8], long{app}) << "window_group";
  EXPECT_NE(hints[3], 0) << "icon_pixmap";
  EXPECT_EQ(observer().text(app, "WM_NAME"), "Hover");
  EXPECT_FALSE(observer().viewable(app));

  // _NET_WM_ICON: width, height, then opaque ARGB, one item per pixel.
  for (tk::WindowId holder : {w, app}) {
    const auto data = observer().cardinals(holder, "_NET_WM_ICON");
    ASSERT_EQ(data.size(), 2U + 32 * 32);
    EXPECT_EQ(data[0], 32);
    EXPECT_EQ(data[1], 32);
    for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
      // Xlib widens each 32-bit item to a long; only the low 32 bits were sent.
      ASSERT_EQ(static_cast<std::uint32_t>(data[2 + i]), 0xff000000U | icon.pixels[i]) << i;
    }
  }

  // This property has 18 items, with the flags at 0 and win_gravity at 17. The US flags mark
  // position and size as the user's choice, which managers tend to honour over a program's own;
  // NorthWest gravity puts the frame's corner, not the client's, at the requested point.
  const auto normal = observer().cardinals(w, "WM_NORMAL_HINTS");
  ASSERT_GE(normal.size(), 18U);
  constexpr long kUSPosition = 1, kUSSize = 2, kPWinGravity = 512, kNorthWest = 1;
  EXPECT_EQ(normal[0] & (kUSPosition | kUSSize | kPWinGravity),
            kUSPosition | kUSSize | kPWinGravity);
  EXPECT_EQ(normal[17], kNorthWest);
}

// The frame's top-left corner at the point and the outer size exact, whatever the frame.
class X11Placement : public BackendTest, public ::testing::WithParamInterface<WmKind> {};

TEST_P(X11Placement, FrameCornerAndOuterSizeAreTheOnesAskedFor) {
  start({.wm = GetParam()});
  const tk::WindowId w = showWindow(Rect::fromSize(193, 166, 285, 289));

  xtest::Extents frame;
  std::optional<xtest::Rect> client;
  // The manager frames the window in its own time, so the layout is polled until all four sums
  // fit. With a frame of 1, 1, 20 and 5 (left, right, top, bottom) the client would be 283x264 at
  // 194,186. Both variables live outside the lambda so that the failure message can print the last
  // values seen.
  const bool placed = pumpUntil(backend(), [&] {
    // Missing extents count as zero, so without a window manager the client itself must have the
    // requested rectangle.
    frame = observer().frameExtents(w).value_or(xtest::Extents{});
    client = observer().geometry(w);
    return client && client->x - frame.left == 193 && client->y - frame.top == 166 &&
           client->width + frame.left + frame.right == 285 &&
           client->height + frame.top + frame.bottom == 289;
  });
  ASSERT_TRUE(client);
  EXPECT_TRUE(placed) << "client " << client->x << "," << client->y << " " << client->width
                      << "x" << client->height << ", frame " << frame.left << "," << frame.right
                      << "," << frame.top << "," << frame.bottom;
  if (GetParam() != WmKind::NoWm) {
    EXPECT_GT(frame.top, 0) << "the WM drew no title bar";
  }
  EXPECT_EQ(backend().clientSize(w), (tk::Size{client->width, client->height}));
}

INSTANTIATE_TEST_SUITE_P(Wm, X11Placement,
                         ::testing::Values(WmKind::NoWm, WmKind::Openbox, WmKind::Icewm),
                         [](const auto& p) { return std::string(xtest::wmName(p.param)); });

class X11StartState : public BackendTest, public ::testing::WithParamInterface<WmKind> {};

TEST_P(X11StartState, MinimisedStartIsIconicAndUnfocused) {
  start({.wm = GetParam()});
  const tk::WindowId w = showWindow(Rect::fromSize(193, 166, 285, 289), ShowState::Minimized);
  // State 3 is IconicState, which the manager writes to WM_STATE. That property and the backend's
  // own event come about separately, so both are waited for.
  EXPECT_TRUE(pump([&] {
    const auto reported = lastLogged(w, tk::Event::Kind::StateChanged);
    return observer().wmState(w) == 3 && reported && reported->show == ShowState::Minimized;
  }));
  EXPECT_FALSE(observer().viewable(w));
  // A user time of 0 asks the manager not to focus the window when it is mapped.
  EXPECT_EQ(observer().cardinals(w, "_NET_WM_USER_TIME"), std::vector<long>{0});
  EXPECT_EQ(observer().cardinals(w, "WM_HINTS").at(2), 3) << "initial_state";
}

// Restored before the backend has read how the manager took it in (a task bar clicked at
// once, a program slow to start): the Iconic it then hears of is out of date, and the window
// is left as the user put it.
TEST_P(X11StartState, MinimisedStartRestoredBeforeTheBackendLooksIsLeftRestored) {
  start({.wm = GetParam()});
  // Watching has to start before the window is shown, or an early minimise request would go
  // uncounted.
  RawDisplay root(display());
  root.watchRequestsToTheWm();
  const tk::WindowId w = showWindow(Rect::fromSize(193, 166, 285, 289), ShowState::Minimized);
  // Nothing is read by the backend until it is pumped.
  ASSERT_TRUE(xtest::pollUntil([&] { return observer().wmState(w) == 3; }));
  // With -i wmctrl reads the argument as a window id rather than a title; -a activates that
  // window, which brings it back from iconic.
  ASSERT_EQ(xtest::runCommand({"wmctrl", "-i", "-a", std::to_string(w)}, display()), 0);
  // This waits with pollUntil because pumping would let the backend read its events and spoil the
  // situation under test. State 1 is NormalState.
  ASSERT_TRUE(
      xtest::pollUntil([&] { return observer().viewable(w) && observer().wmState(w) == 1; }));

  Display* backendDisplay = backend().connection().display();
  XSync(backendDisplay, False);  // every notice of the two states is in its queue now
  tk::Event e;
  while (backend().nextEvent(e, false)) {
  }
  // A request made while handling those events may still sit in Xlib's output buffer; this round
  // trip gets it to the server before the count is read.
  XSync(backendDisplay, False);
  EXPECT_EQ(root.minimiseRequests(w), 0) << "the restored window was minimised again";
}

INSTANTIATE_TEST_SUITE_P(Wm, X11StartState, ::testing::Values(WmKind::Openbox, WmKind::Icewm),
                         [](const auto& p) { return std::string(xtest::wmName(p.param)); });

TEST_F(X11Window, MaximisedStartUnderAWmFillsTheWorkArea) {
  start({.wm = WmKind::Openbox});
  const tk::WindowId w = showWindow(Rect::fromSize(193, 166, 285, 289), ShowState::Maximized);
  // Compares the frame's outer rectangle with the work area, which leaves out space reserved by
  // panels, rather than with the whole screen.
  const auto fills = [&] {
    const auto area = observer().workArea();
    const auto frame = observer().frameExtents(w).value_or(xtest::Extents{});
    const auto client = observer().geometry(w);
    return area && client && client->x - frame.left == area->x &&
           client->y - frame.top == area->y &&
           client->width + frame.left + frame.right == area->width &&
           client->height + frame.top + frame.bottom == area->height;
  };
  EXPECT_TRUE(pump([&] {
    const auto reported = lastLogged(w, tk::Event::Kind::StateChanged);
    return fills() && reported && reported->show == ShowState::Maximized;
  }));
  const auto state = observer().atoms(w, "_NET_WM_STATE");
  EXPECT_TRUE(contains(state, "_NET_WM_STATE_MAXIMIZED_VERT"));
  EXPECT_TRUE(contains(state, "_NET_WM_STATE_MAXIMIZED_HORZ"));
  const auto client = observer().geometry(w);
  ASSERT_TRUE(client);
  EXPECT_EQ(backend().clientSize(w), (tk::Size{client->width, client->height}));
}

TEST_F(X11Window, MaximisedStartWithoutAWmTakesTheScreen) {
  start();
  const tk::WindowId w = showWindow(Rect::fromSize(193, 166, 285, 289), ShowState::Maximized);
  // No manager is there to maximise the window, so the client itself has to cover the 1280x1024
  // screen, and the program learns its new size from the Resized event.
  EXPECT_TRUE(pump([&] {
    const auto resized = lastLogged(w, tk::Event::Kind::Resized);
    return resized && resized->size == tk::Size{1280, 1024};
  }));
  EXPECT_EQ(observer().geometry(w), (xtest::Rect{0, 0, 1280, 1024}));
}

TEST_F(X11Window, TheFirstWindowShownCompletesTheLaunchersStartup) {
  start();
  // Long enough for three pieces, and with a blank that must be quoted.
  const std::string id = "launcher my app-42_TIME123456";
  // The first window uses the variable up: it is gone from the environment afterwards, and the
  // later window carries no startup id.
  setenv("DESKTOP_STARTUP_ID", id.c_str(), 1);
  RawDisplay root(display());
  // Messages to the root window reach only clients already listening, so this comes before the
  // window is shown.
  root.listenToRoot();
  const tk::WindowId w = showWindow(Rect::fromSize(0, 0, 100, 100));
  EXPECT_EQ(observer().text(w, "_NET_STARTUP_ID"), id);
  // The text travels in client messages of 20 bytes, the first of the _BEGIN type and the others
  // of the second. Here 12 bytes come before the id, then 29 of id, the closing quote and a
  // terminating zero: 43 bytes, sent as 20, 20 and 3.
  EXPECT_EQ(root.rootMessage("_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO"),
            "remove: ID=\"" + id + "\"");
  EXPECT_EQ(std::getenv("DESKTOP_STARTUP_ID"), nullptr) << "passed on to later windows";
  const tk::WindowId later = showWindow(Rect::fromSize(0, 0, 100, 100), ShowState::Normal,
                                        "Later");
  EXPECT_FALSE(observer().text(later, "_NET_STARTUP_ID"));
}

TEST_F(X11Window, DestroyedWindowsReportNothingMore) {
  start();
  const tk::WindowId w = showWindow(Rect::fromSize(0, 0, 100, 100));
  // The close request is sent and synced before the window is destroyed, so it can already be
  // waiting for the backend by then. It must be dropped rather than reported for an id the program
  // has given up.
  observer().sendDeleteWindow(w);
  observer().sync();
  backend().destroyWindow(w);
  tk::Event e;
  EXPECT_FALSE(backend().nextEvent(e, false)) << "event of kind " << static_cast<int>(e.kind);
  EXPECT_TRUE(xtest::pollUntil([&] { return !observer().exists(w); }));
}

}  // namespace
}  // namespace x11test
