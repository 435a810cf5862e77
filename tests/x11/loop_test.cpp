// The event loop: timers, signals, pointer input, ordering, and losing the server.
#include <csignal>
#include <thread>
#include <vector>

#include "backend_fixture.h"
#include "toolkit/x11/xlib.h"

namespace x11test {
namespace {

using tk::Event;
using Kind = tk::Event::Kind;

// Polls without blocking until nothing is ready, so the result holds what was pending plus
// anything that fell due while draining. Tests also call it just to discard what showing a window
// left behind, before they stage their own events.
std::vector<Event> drainNow(tk::Backend& backend) {
  std::vector<Event> events;
  Event e;
  while (backend.nextEvent(e, false)) events.push_back(e);
  return events;
}

class X11Loop : public BackendTest {};

TEST_F(X11Loop, ATimerTicksWhileTheLoopSleeps) {
  start();
  const tk::TimerId timer = backend().createTimer(50);
  ASSERT_NE(timer, 0U);
  // No other input is staged, so each blocking read can only be ended by the timer; five reads
  // take about 250 ms.
  for (int i = 0; i < 5; ++i) {
    Event e;
    ASSERT_TRUE(backend().nextEvent(e, true));
    EXPECT_EQ(e.kind, Kind::Timer);
    EXPECT_EQ(e.timer, timer);
  }
  backend().destroyTimer(timer);
  Event e;
  // More than two 50 ms periods, so a timer that survived its destruction would have a tick ready
  // for the non-blocking read below.
  std::this_thread::sleep_for(120ms);
  EXPECT_FALSE(backend().nextEvent(e, false)) << "a destroyed timer ticked";
}

TEST_F(X11Loop, AStalledLoopGetsOneTickPerTimerNotABurst) {
  start();
  const tk::TimerId fast = backend().createTimer(20);
  const tk::TimerId slow = backend().createTimer(30);
  std::this_thread::sleep_for(300ms);  // 15 and 10 periods pass unread
  int fastTicks = 0;
  int slowTicks = 0;
  for (const Event& e : drainNow(backend())) {
    ASSERT_EQ(e.kind, Kind::Timer);
    (e.timer == fast ? fastTicks : slowTicks)++;
    // The count above books any id other than fast as slow, so this check is what catches a tick
    // from an unknown timer.
    EXPECT_TRUE(e.timer == fast || e.timer == slow);
  }
  // One each; a second only if the next period ended while draining.
  EXPECT_GE(fastTicks, 1);
  EXPECT_LE(fastTicks, 2);
  EXPECT_GE(slowTicks, 1);
  EXPECT_LE(slowTicks, 2);
}

TEST_F(X11Loop, WindowEventsComeBeforeADueTick) {
  start();
  const tk::WindowId w = showWindow(tk::Rect::fromSize(0, 0, 100, 100));
  drainNow(backend());
  const tk::TimerId timer = backend().createTimer(20);
  // Three periods pass before the close request is sent, so the tick is due first. Only a
  // preference for window events, not the order of arrival, can put CloseRequest at index 0.
  std::this_thread::sleep_for(60ms);
  observer().sendDeleteWindow(w);
  const std::vector<Event> events = drainNow(backend());
  // Guards the indexing below. More than two is allowed, since another period may end while
  // draining.
  ASSERT_GE(events.size(), 2U);
  EXPECT_EQ(events[0].kind, Kind::CloseRequest);
  EXPECT_EQ(events[0].window, w);
  EXPECT_EQ(events[1].kind, Kind::Timer);
  EXPECT_EQ(events[1].timer, timer);
}

TEST_F(X11Loop, TerminationSignalsBecomeQuitWithTheirExitCodes) {
  start();
  struct Case {
    int signal;
    int code;
  };
  // 130 is 128 + 2, the shell convention for a program ended by SIGINT, while SIGTERM counts as a
  // normal end with 0. Each signal is read back before the next is raised, so the two cannot be
  // confused.
  for (const Case& c : {Case{SIGTERM, 0}, Case{SIGINT, 130}}) {
    ASSERT_EQ(raise(c.signal), 0);  // blocked, so it waits for the loop
    Event e;
    ASSERT_TRUE(backend().nextEvent(e, true));
    EXPECT_EQ(e.kind, Kind::Quit);
    EXPECT_EQ(e.code, c.code) << c.signal;
  }
}

TEST_F(X11Loop, PointerMovesAndClicksInClientCoordinates) {
  start();
  const tk::WindowId w = showWindow(tk::Rect::fromSize(100, 100, 200, 150));
  drainNow(backend());
  std::vector<Event> events;
  // Exposures can come at any moment and would upset the exact counts below, so they are left out.
  auto collect = [&](const Event& e) {
    if (e.kind != Kind::Expose) events.push_back(e);
  };

  observer().moveInClient(w, 30, 40);
  ASSERT_TRUE(pumpUntil(backend(), [&] { return !events.empty(); }, collect));
  EXPECT_EQ(events.back().kind, Kind::PointerMove);
  EXPECT_EQ(events.back().pos, (tk::Point{30, 40}));
  events.clear();

  // Two quick presses of the left button, a wheel notch, then the right button.
  for (unsigned button : {1U, 1U, 4U, 3U}) {
    // X numbers the left button 1, the right 3 and wheel up 4. Four press and release pairs go in;
    // the wheel's pair must yield no button events, which leaves the six awaited below.
    observer().pressButton(button);
    observer().releaseButton(button);
  }
  ASSERT_TRUE(pumpUntil(backend(), [&] { return events.size() >= 6; }, collect));
  pumpUntil(backend(), [] { return false; }, collect, 100ms);  // anything after is wrong
  struct Expected {
    Kind kind;
    tk::MouseButton button;
    tk::ShiftState shift;
  };
  // The shift state is the one after the event: a press already includes its own button and a
  // release no longer does. X itself reports the state from just before the event.
  const Expected expected[] = {
      {Kind::ButtonDown, tk::MouseButton::Left, tk::ssLeft},
      {Kind::ButtonUp, tk::MouseButton::Left, 0},
      {Kind::ButtonDown, tk::MouseButton::Left, tk::ssLeft},
      {Kind::ButtonUp, tk::MouseButton::Left, 0},
      {Kind::ButtonDown, tk::MouseButton::Right, tk::ssRight},
      {Kind::ButtonUp, tk::MouseButton::Right, 0},
  };
  ASSERT_EQ(events.size(), std::size(expected)) << "the wheel must not click";
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, expected[i].kind) << i;
    EXPECT_EQ(events[i].button, expected[i].button) << i;
    EXPECT_EQ(events[i].shift, expected[i].shift) << i;
    EXPECT_EQ(events[i].pos, (tk::Point{30, 40})) << i;
  }
  events.clear();

  // While the left button is held, moves far outside still arrive, relative to the window.
  observer().pressButton(1);
  observer().moveInClient(w, 400, -50);
  // The press arrives first as a ButtonDown, so waiting for a non-empty list would stop too early;
  // the last event has to be a move.
  ASSERT_TRUE(pumpUntil(
      backend(), [&] { return !events.empty() && events.back().kind == Kind::PointerMove; },
      collect));
  EXPECT_EQ(events.back().pos, (tk::Point{400, -50}));
  EXPECT_EQ(events.back().shift, tk::ssLeft);
  observer().releaseButton(1);
}

TEST_F(X11Loop, AGrabCrossingWhileOurButtonIsDownLosesThePointer) {
  start();
  const tk::WindowId w = showWindow(tk::Rect::fromSize(100, 100, 200, 150));
  observer().moveInClient(w, 10, 10);
  drainNow(backend());
  Display* d = backend().connection().display();
  // Fakes the crossing a window gets when another client grabs the pointer. XSync returns only
  // after the server has handled the request, so the event is already on its way when the next
  // pump starts.
  auto grabCrossing = [&] {
    XEvent leave{};
    leave.xcrossing.type = LeaveNotify;
    leave.xcrossing.window = w;
    leave.xcrossing.mode = NotifyGrab;
    XSendEvent(d, w, False, LeaveWindowMask, &leave);
    XSync(d, False);
  };
  // The condition never holds, so this listens for the full 200 ms and can show that nothing came.
  // No kind is filtered out, so a stray event fails the exact comparisons too.
  auto kinds = [&] {
    std::vector<Kind> seen;
    pumpUntil(backend(), [] { return false; }, [&](const Event& e) { seen.push_back(e.kind); },
              200ms);
    return seen;
  };

  // No press of ours: a WM replaying a click through its grab.
  grabCrossing();
  EXPECT_EQ(kinds(), std::vector<Kind>{});

  observer().pressButton(1);
  EXPECT_EQ(kinds(), std::vector<Kind>{Kind::ButtonDown});
  grabCrossing();
  EXPECT_EQ(kinds(), std::vector<Kind>{Kind::PointerGrabLost});
  observer().releaseButton(1);
}

// The server killing the connection (xdotool windowkill is XKillClient) ends the program
// with a line on stderr and exit code 1, from its idle wait.
TEST_F(X11Loop, LosingTheServerExitsWithCode1) {
  // Only the server is started here. The backend is built inside the death test's statement, which
  // runs in a child process, so the lost connection and the exit stay there. The endless loop
  // leaves nextEvent as the only way out.
  startServer();
  const std::string server = display();
  EXPECT_EXIT(
      {
        tk::x11::X11Backend backend;
        tk::WindowRequest request;
        request.caption = "doomed";
        request.outer = tk::Rect::fromSize(0, 0, 50, 50);
        const tk::WindowId w = backend.createWindow(request);
        backend.showWindow(w, tk::ShowState::Normal);
        xtest::runCommand({"xdotool", "windowkill", std::to_string(w)}, server);
        Event e;
        for (;;) backend.nextEvent(e, true);
      },
      ::testing::ExitedWithCode(1), "x11_tests: lost the connection to the X server");
}

}  // namespace
}  // namespace x11test
