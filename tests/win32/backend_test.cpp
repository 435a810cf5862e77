// The Win32 backend against the real system (wine, on its virtual desktop): windows and
// their owner, the messages turned into events, the capture, the timers' place in the loop,
// the modal box and the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "toolkit/seam/bands.h"
#include "toolkit/win32/mapping.h"
#include "toolkit/win32/win32_backend.h"

namespace {

using tk::Event;
using tk::win32::Win32Backend;
using Kind = tk::Event::Kind;

// Left, top, width and height, frame included: the right edge is 193 + 285 = 478 and the bottom
// 166 + 289 = 455, which is what GetWindowRect must report for the form.
constexpr tk::Rect kOuter = tk::Rect::fromSize(193, 166, 285, 289);

tk::PixelImage filled(int w, int h, tk::Rgb c) {
  return tk::PixelImage{w, h, std::vector<tk::Rgb>(static_cast<std::size_t>(w * h), c)};
}

// gtest builds a new fixture object for each test, so windows and ids are made afresh by SetUp and
// a test may leave the form minimised, maximised or scrolled.
class Win32BackendTest : public ::testing::Test {
 protected:
  // The application window has to come first, because the form's request names it as owner by its
  // id.
  void SetUp() override {
    app = backend.createApplicationWindow("hover", &icon);
    tk::WindowRequest request;
    request.caption = "Form1";
    request.outer = kOuter;
    request.owner = app;
    request.icon = &icon;
    form = backend.createWindow(request);
    hwnd = backend.handleOf(form);
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests use hwnd
    // without checking it again.
    ASSERT_NE(hwnd, nullptr);
  }

  // Every event that is there now, without waiting.
  std::vector<Event> drain() {
    // Posted messages take effect only as nextEvent works through them, so tests also call this
    // just to let the backend act, before they look at the capture or the window's state.
    std::vector<Event> events;
    Event e;
    while (backend.nextEvent(e, false)) events.push_back(e);
    return events;
  }

  // The window's own events only, without the expose and size chatter of showing it.
  std::vector<Event> inputEvents() {
    // What is filtered out is gone for good, since drain has already taken it off the queue.
    // Ticks, close requests and lost grabs do stay in the result.
    std::vector<Event> out;
    for (const Event& e : drain()) {
      if (e.kind != Kind::Expose && e.kind != Kind::Resized && e.kind != Kind::StateChanged)
        out.push_back(e);
    }
    return out;
  }

  Win32Backend backend;
  tk::PixelImage icon = filled(32, 32, tk::makeRgb(255, 0, 0));
  // Zero stands for no window; the unowned message box below is asked for with it.
  tk::WindowId app = 0;
  tk::WindowId form = 0;
  HWND hwnd = nullptr;
};

TEST_F(Win32BackendTest, FormIsOwnedByTheApplicationWindowAtItsOuterRectangle) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(tk::Rect(r.left, r.top, r.right, r.bottom), kOuter);
  EXPECT_EQ(GetWindow(hwnd, GW_OWNER), backend.handleOf(app));
  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  // WS_OVERLAPPEDWINDOW is a set of several bits. Comparing the masked value with the whole set
  // demands each of them, where a test for non-zero would pass with just one.
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
  // Without this class style the system sends the second press of a double click as a plain
  // WM_LBUTTONDOWN and never sends WM_LBUTTONDBLCLK.
  EXPECT_EQ(GetClassLongW(hwnd, GCL_STYLE) & CS_DBLCLKS, static_cast<DWORD>(CS_DBLCLKS));
  RECT c{};
  GetClientRect(hwnd, &c);
  // GetClientRect reports left and top as 0, so right and bottom are the width and height.
  EXPECT_EQ(backend.clientSize(form), (tk::Size{c.right, c.bottom}));
  EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);

  // These checks must come before showWindow, which is given the form's id alone and yet has to
  // make the owner visible too: an owned window has no task-bar button by default, so the button
  // is the owner's.
  EXPECT_FALSE(IsWindowVisible(hwnd)) << "created hidden";
  EXPECT_FALSE(IsWindowVisible(backend.handleOf(app)));
  backend.showWindow(form, tk::ShowState::Normal);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_TRUE(IsWindowVisible(backend.handleOf(app))) << "no task-bar button";
}

TEST_F(Win32BackendTest, ApplicationWindowCarriesTitleAndIconWithoutSizeOrMoveCommands) {
  HWND a = backend.handleOf(app);
  wchar_t title[32] = {};
  GetWindowTextW(a, title, 32);
  EXPECT_STREQ(title, L"hover");
  RECT r{};
  GetWindowRect(a, &r);
  // With no width or height, the window can be visible for its task-bar button and still cover
  // nothing on the screen.
  EXPECT_EQ(r.right - r.left, 0);
  EXPECT_EQ(r.bottom - r.top, 0);
  EXPECT_EQ(GetWindow(a, GW_OWNER), nullptr);
  EXPECT_EQ(GetWindowLongW(a, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0) << "tool windows get no button";
  EXPECT_NE(SendMessageW(a, WM_GETICON, ICON_BIG, 0), 0);
  // FALSE asks for the menu the window has now; TRUE would reset it to the system's default and
  // bring removed commands back.
  HMENU menu = GetSystemMenu(a, FALSE);
  ASSERT_NE(menu, nullptr);
  // GetMenuState gives -1 only for an item that is not there, so a command that is merely greyed
  // would fail here.
  for (UINT gone : {SC_MAXIMIZE, SC_SIZE, SC_MOVE})
    EXPECT_EQ(GetMenuState(menu, gone, MF_BYCOMMAND), static_cast<UINT>(-1)) << gone;
  // Presence is all that is checked: a greyed item would pass as well.
  for (UINT kept : {SC_MINIMIZE, SC_CLOSE})
    EXPECT_NE(GetMenuState(menu, kept, MF_BYCOMMAND), static_cast<UINT>(-1)) << kept;
}

TEST_F(Win32BackendTest, TextReachesTheSystemAsUtf16) {
  tk::WindowRequest request;
  // Twelve UTF-8 bytes have to become nine UTF-16 units: C3 AA is the one unit U+00EA and E2 82 AC
  // the one unit U+20AC.
  request.caption = "Fen\xC3\xAAtre \xE2\x82\xAC";  // "Fenêtre €"
  request.outer = kOuter;
  HWND other = backend.handleOf(backend.createWindow(request));
  wchar_t text[32] = {};
  GetWindowTextW(other, text, 32);
  EXPECT_STREQ(text, L"Fen\u00eatre \u20ac");
}

TEST(Mapping, StartUpShowStates) {
  struct Case {
    DWORD flags;
    WORD show;
    tk::ShowState expected;
  };
  // The first and third rows carry the same show value and differ only in the flag, which proves
  // that the flag is looked at first. Of the values tried with the flag set, only SW_SHOWMAXIMIZED
  // and SW_SHOWMINNOACTIVE lead away from Normal; even SW_HIDE does not.
  const Case cases[] = {
      {0, SW_SHOWMAXIMIZED, tk::ShowState::Normal},  // no STARTF_USESHOWWINDOW: no request
      {STARTF_USESHOWWINDOW, SW_SHOWNORMAL, tk::ShowState::Normal},
      {STARTF_USESHOWWINDOW, SW_SHOWMAXIMIZED, tk::ShowState::Maximized},
      {STARTF_USESHOWWINDOW, SW_SHOWMINNOACTIVE, tk::ShowState::Minimized},
      {STARTF_USESHOWWINDOW, SW_SHOWMINIMIZED, tk::ShowState::Normal},
      {STARTF_USESHOWWINDOW, SW_MINIMIZE, tk::ShowState::Normal},
      {STARTF_USESHOWWINDOW, SW_SHOWNOACTIVATE, tk::ShowState::Normal},
      {STARTF_USESHOWWINDOW, SW_HIDE, tk::ShowState::Normal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tk::win32::showStateFromStartup(c.flags, c.show), c.expected)
        << "flags " << c.flags << " show " << c.show;
  }
}

TEST(Mapping, ErrorBoxStyles) {
  // MB_APPLMODAL blocks the box's owner, while MB_TASKMODAL blocks the thread's top-level windows
  // when there is no owner to name. MB_APPLMODAL is zero, so the two results differ by the
  // MB_TASKMODAL bit alone.
  EXPECT_EQ(tk::win32::messageBoxStyle(true),
            static_cast<UINT>(MB_OK | MB_ICONERROR | MB_APPLMODAL));
  EXPECT_EQ(tk::win32::messageBoxStyle(false),
            static_cast<UINT>(MB_OK | MB_ICONERROR | MB_TASKMODAL));
}

// Form1's horizontal bar when the window shows 100 of its 137 pixels: positions 0..37.
constexpr tk::ScrollBarState kBar{true, 137, 100, 20, 8};

// The end is 137 - 100 = 37 and a line is 8. A line down from 20 gives 28, but from 33 it gives
// 41, held at 37; a line up from 4 gives -4, held at 0. A thumb dragged to 99 also stops at 37,
// and SB_ENDSCROLL leaves the position alone.
TEST(Mapping, ScrollRequestsStayWithinTheRange) {
  struct Case {
    // The track value counts only in the two thumb rows; the other requests work from the position
    // and pass 0.
    int code, track, position;
    int expected;
  } cases[] = {
      {SB_LINEDOWN, 0, 20, 28},    {SB_LINEUP, 0, 20, 12},      {SB_LINEUP, 0, 4, 0},
      {SB_LINEDOWN, 0, 33, 37},    {SB_PAGEDOWN, 0, 20, 37},    {SB_PAGEUP, 0, 20, 0},
      {SB_THUMBTRACK, 30, 20, 30}, {SB_THUMBPOSITION, 99, 20, 37}, {SB_TOP, 0, 20, 0},
      {SB_BOTTOM, 0, 20, 37},      {SB_ENDSCROLL, 0, 20, 20},
  };
  for (const Case& c : cases) {
    tk::ScrollBarState bar = kBar;
    bar.position = c.position;
    EXPECT_EQ(tk::win32::scrolledPosition(c.code, c.track, bar), c.expected)
        << "code " << c.code << " from " << c.position;
  }
}

// Notches are positive upwards, so they are taken away from the position: from 20, one notch up of
// one line gives 20 - 8 = 12 and two give 4. One notch up of three lines gives -4, held at 0, and
// one down gives 44, held at 37. No notches leave it at 20.
TEST(Mapping, WheelNotchesMoveByLinesOrPages) {
  struct Case {
    int notches;
    unsigned lines;
    int expected;
  } cases[] = {
      {-1, 3, 37},  // down: three lines of 8, up to the end
      {1, 1, 12},   // up one line
      {2, 1, 4},    {1, 3, 0}, {-1, 0, 37},  // a page a notch
      {1, 0, 0},    {0, 3, 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tk::win32::wheeledPosition(c.notches, c.lines, kBar), c.expected)
        << c.notches << " notches of " << c.lines << " lines";
  }
}

TEST_F(Win32BackendTest, MouseMessagesBecomePointerEvents) {
  struct Case {
    UINT message;
    WPARAM keys;
    int x, y;
    Kind kind;
    tk::MouseButton button;
    tk::ShiftState shift;
  };
  // A double click's second press is an ordinary ButtonDown. The shift state is the one after the
  // message, so a press includes its own button and a release does not. Each press is followed by
  // its release, so no row starts with a button held by an earlier one.
  const Case cases[] = {
      {WM_MOUSEMOVE, 0, 1, 1, Kind::PointerMove, tk::MouseButton::None, 0},
      {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, -100, -50, Kind::PointerMove, tk::MouseButton::None,
       tk::ssLeft | tk::ssShift},
      {WM_LBUTTONDOWN, MK_LBUTTON, 83, 67, Kind::ButtonDown, tk::MouseButton::Left, tk::ssLeft},
      {WM_LBUTTONUP, 0, 600, 10, Kind::ButtonUp, tk::MouseButton::Left, 0},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, 83, 67, Kind::ButtonDown, tk::MouseButton::Left,
       tk::ssLeft},
      {WM_LBUTTONUP, 0, 83, 67, Kind::ButtonUp, tk::MouseButton::Left, 0},
      {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 5, 6, Kind::ButtonDown, tk::MouseButton::Right,
       tk::ssRight | tk::ssCtrl},
      {WM_RBUTTONUP, 0, 5, 6, Kind::ButtonUp, tk::MouseButton::Right, 0},
      {WM_MBUTTONDOWN, MK_MBUTTON, 7, 8, Kind::ButtonDown, tk::MouseButton::Middle, tk::ssMiddle},
      {WM_MBUTTONUP, 0, 7, 8, Kind::ButtonUp, tk::MouseButton::Middle, 0},
  };
  for (const Case& c : cases) {
    // The way through short and WORD keeps the low 16 bits of a negative coordinate: -100 travels
    // as 0xFF9C. The backend has to read it back signed, or it would report 65436.
    PostMessageW(hwnd, c.message, c.keys,
                 MAKELPARAM(static_cast<WORD>(static_cast<short>(c.x)),
                            static_cast<WORD>(static_cast<short>(c.y))));
    const auto events = inputEvents();
    // This must be fatal, because front() on an empty vector is undefined.
    ASSERT_EQ(events.size(), 1U) << "message " << c.message;
    const Event& e = events.front();
    EXPECT_EQ(e.kind, c.kind) << "message " << c.message;
    EXPECT_EQ(e.window, form);
    EXPECT_EQ(e.button, c.button) << "message " << c.message;
    EXPECT_EQ(e.shift, c.shift) << "message " << c.message;
    EXPECT_EQ(e.pos, (tk::Point{c.x, c.y})) << "message " << c.message;
  }
}

TEST_F(Win32BackendTest, LeftButtonHoldsTheSystemCaptureUntilReleased) {
  backend.showWindow(form, tk::ShowState::Normal);
  drain();
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  drain();
  // The capture is taken while the drain above handles the press, not when the message is posted.
  EXPECT_EQ(GetCapture(), hwnd);
  PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  auto events = inputEvents();
  EXPECT_EQ(GetCapture(), nullptr);
  // Releasing the capture makes the system send WM_CAPTURECHANGED just as a theft does, so the
  // backend has to tell its own release from a loss.
  ASSERT_EQ(events.size(), 1U) << "our own release is no lost grab";
  EXPECT_EQ(events[0].kind, Kind::ButtonUp);

  PostMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
  drain();
  EXPECT_EQ(GetCapture(), nullptr) << "the right button does not capture";

  // Someone else takes the capture while the left button is down.
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  drain();
  // SetCapture notifies the window that loses the capture before it returns, so the event is
  // already there for the next drain.
  SetCapture(backend.handleOf(app));
  events = inputEvents();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].kind, Kind::PointerGrabLost);
  ReleaseCapture();
}

TEST_F(Win32BackendTest, CloseIsOnlyARequestFromEitherWindow) {
  for (HWND target : {hwnd, backend.handleOf(app)}) {
    PostMessageW(target, WM_CLOSE, 0, 0);
    const auto events = inputEvents();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].kind, Kind::CloseRequest);
    EXPECT_EQ(events[0].window, form) << "the task-bar button stands for the form";
    // The system's default handling of WM_CLOSE destroys the window, so the backend must keep the
    // message from getting that far.
    EXPECT_TRUE(IsWindow(target)) << "the layer destroys the window, not the backend";
  }
}

TEST_F(Win32BackendTest, QuitMessageEndsTheLoopWithItsCode) {
  PostQuitMessage(0);
  Event e;
  // The end of the loop is an event like the others: nextEvent returns true for it, since false
  // means only that nothing is there.
  ASSERT_TRUE(backend.nextEvent(e, false));
  EXPECT_EQ(e.kind, Kind::Quit);
  EXPECT_EQ(e.code, 0);
}

TEST_F(Win32BackendTest, ResizeAndStateReachTheLayerButMinimisingKeepsTheSize) {
  backend.showWindow(form, tk::ShowState::Normal);
  drain();
  const tk::Size normal = backend.clientSize(form);
  ShowWindow(hwnd, SW_MAXIMIZE);
  auto events = drain();
  // The events are captured by reference, so the same lambda looks at the newer list once the
  // variable is assigned again after minimising.
  auto has = [&](Kind k) {
    return std::any_of(events.begin(), events.end(), [k](const Event& e) { return e.kind == k; });
  };
  EXPECT_TRUE(has(Kind::Resized));
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Event& e) {
    return e.kind == Kind::StateChanged && e.show == tk::ShowState::Maximized;
  }));
  ShowWindow(hwnd, SW_RESTORE);
  drain();
  EXPECT_EQ(backend.clientSize(form), normal);
  ShowWindow(hwnd, SW_MINIMIZE);
  events = drain();
  EXPECT_FALSE(has(Kind::Resized)) << "an icon's empty client area is no new size";
  // The backend goes on answering with the last real size while the form is an icon.
  EXPECT_EQ(backend.clientSize(form), normal);
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Event& e) {
    return e.kind == Kind::StateChanged && e.show == tk::ShowState::Minimized;
  }));
}

TEST_F(Win32BackendTest, MinimisedTheProgramIsItsTaskBarButtonAlone) {
  HWND button = backend.handleOf(app);
  // Each call empties the queue, so a comparison with a one-element list also proves that no
  // passing state was reported, such as Normal on the way from minimised to maximised.
  auto states = [&] {
    std::vector<tk::ShowState> out;
    for (const Event& e : drain())
      if (e.kind == Kind::StateChanged) out.push_back(e.show);
    return out;
  };
  using S = tk::ShowState;
  // Minimising hides the form itself and turns the owner into the icon; the change is still
  // reported once.
  backend.showWindow(form, S::Minimized);
  EXPECT_FALSE(IsWindowVisible(hwnd)) << "the form came up";
  EXPECT_TRUE(IsWindowVisible(button));
  EXPECT_TRUE(IsIconic(button));
  EXPECT_EQ(states(), std::vector<S>{S::Minimized});

  // A click on the minimised button restores the form.
  SendMessageW(button, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_FALSE(IsIconic(button));
  EXPECT_EQ(states(), std::vector<S>{S::Normal});

  // The form's minimise button, from maximised: back to maximised.
  ShowWindow(hwnd, SW_MAXIMIZE);
  EXPECT_EQ(states(), std::vector<S>{S::Maximized});
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_TRUE(IsIconic(button));
  EXPECT_EQ(states(), std::vector<S>{S::Minimized});
  // The restore goes to the button, yet the form has to return to the state it had before it was
  // minimised, not to the normal one.
  SendMessageW(button, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_EQ(states(), std::vector<S>{S::Maximized});

  // The layer showing it again brings it back from behind the button too.
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(states(), std::vector<S>{S::Minimized});
  // The form was maximised before this minimise, but the state asked for here wins over the
  // remembered one.
  backend.showWindow(form, S::Normal);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_FALSE(IsIconic(button));
  EXPECT_EQ(states(), std::vector<S>{S::Normal});
}

TEST_F(Win32BackendTest, TicksWaitForWindowEventsAndArriveOnce) {
  const tk::TimerId timer = backend.createTimer(10);
  ASSERT_NE(timer, 0U);
  // Several intervals pass unserved; then a window event comes in.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(3, 4));
  Event e;
  ASSERT_TRUE(backend.nextEvent(e, false));
  EXPECT_EQ(e.kind, Kind::PointerMove) << "the tick went first";
  ASSERT_TRUE(backend.nextEvent(e, false));
  EXPECT_EQ(e.kind, Kind::Timer);
  EXPECT_EQ(e.timer, timer);
  EXPECT_FALSE(backend.nextEvent(e, false)) << "missed ticks are one";
  // Waiting brings the next one.
  ASSERT_TRUE(backend.nextEvent(e, true));
  EXPECT_EQ(e.kind, Kind::Timer);

  backend.destroyTimer(timer);
  // Five intervals pass, so a timer still running would have a tick ready.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(backend.nextEvent(e, false)) << "a destroyed timer ticked";
}

// Called once for each window of the thread: TRUE goes on to the next, FALSE stops at the first
// dialog. #32770 is the system's class for dialogs, message boxes included.
BOOL CALLBACK takeBox(HWND hwnd, LPARAM out) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  if (std::wstring(cls) != L"#32770") return TRUE;
  *reinterpret_cast<HWND*>(out) = hwnd;
  return FALSE;
}

// The message box that a thread shows, once a person would see it: visible, with its text
// control made. The dialog window exists before either, and its text is empty until then.
// Other programs on the desktop may show boxes of their own.
HWND shownBoxOfThread(DWORD thread) {
  HWND found = nullptr;
  // The result is not looked at: it is FALSE also when the callback stops early, which is how a
  // find ends. The handle tells the two apart.
  EnumThreadWindows(thread, takeBox, reinterpret_cast<LPARAM>(&found));
  if (found == nullptr || IsWindowVisible(found) == FALSE ||
      GetDlgItem(found, 0xFFFF) == nullptr) {
    return nullptr;
  }
  return found;
}

struct BoxCase {
  bool owned;
};

class MessageBoxTest : public Win32BackendTest, public ::testing::WithParamInterface<BoxCase> {};

// The test thread is held inside showMessageBox until the box closes, so a second thread plays the
// user: it finds the box, notes its state, asks for a repaint, sends input, lets time pass and
// presses OK. What it noted is checked after both are done.
TEST_P(MessageBoxTest, IsModalRepaintsTheFormAndHoldsTheTicks) {
  backend.showWindow(form, tk::ShowState::Normal);
  drain();
  const tk::TimerId timer = backend.createTimer(10);
  ASSERT_NE(timer, 0U);
  const bool owned = GetParam().owned;

  // Counted in the callback and polled by the user thread, hence atomic.
  std::atomic<int> repaints{0};
  std::atomic<bool> found{false};
  std::atomic<bool> formEnabled{true};
  std::atomic<HWND> boxOwner{nullptr};
  // A plain string is enough: the user thread writes it before it ends, and it is read only after
  // the join.
  std::wstring text;
  // Taken here because inside the lambda it would be the user thread's id, and the box belongs to
  // this one.
  const DWORD thread = GetCurrentThreadId();
  std::thread user([&] {
    HWND box = nullptr;
    // Waits up to 2000 times 10 ms, about 20 seconds, for the box.
    for (int i = 0; i < 2000 && box == nullptr; ++i) {
      box = shownBoxOfThread(thread);
      if (box == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (box == nullptr) return;
    found = true;
    formEnabled = IsWindowEnabled(hwnd) != FALSE;
    boxOwner = GetWindow(box, GW_OWNER);
    wchar_t buffer[128] = {};
    GetDlgItemTextW(box, 0xFFFF, buffer, 128);
    text = buffer;
    // While it is up: a repaint is asked for, and input is sent that must go nowhere.
    InvalidateRect(hwnd, nullptr, FALSE);
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    for (int i = 0; i < 1000 && repaints == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Time passing under the box is what is tested here: twenty of the timer's intervals.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // This is the message a click on OK sends to the box; it closes it and lets showMessageBox
    // return.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  tk::BoxRequest request{"Test box", "First line\r\nsecond line", tk::BoxIcon::Error, owned ? form : 0};
  // The form's events while the box is up come through this callback, not through nextEvent, which
  // nobody calls until the box is gone.
  backend.showMessageBox(request, [&](const Event& e) {
    if (e.kind == Kind::Expose && e.window == form) ++repaints;
  });
  user.join();
  const auto boxGone = std::chrono::steady_clock::now();

  ASSERT_TRUE(found) << "no box came up";
  EXPECT_FALSE(formEnabled) << "the form took input while the box was up";
  EXPECT_EQ(boxOwner.load(), owned ? hwnd : nullptr);
  EXPECT_EQ(text, L"First line\r\nsecond line");
  EXPECT_GE(repaints.load(), 1);
  EXPECT_TRUE(IsWindowEnabled(hwnd));
  int ticks = 0;
  for (const Event& e : drain()) {
    EXPECT_NE(e.kind, Kind::PointerMove) << "input reached the form during the box";
    if (e.kind == Kind::Timer) ++ticks;
  }
  // The twenty intervals under the box come as one tick; an interval that ends while the
  // queue is drained brings a tick of its own.
  const auto later = (std::chrono::steady_clock::now() - boxGone) / std::chrono::milliseconds(10);
  EXPECT_GE(ticks, 1) << "the ticks during the box were lost";
  EXPECT_LE(ticks, 1 + later) << "the ticks during the box were not kept as one";
  backend.destroyTimer(timer);
}

INSTANTIATE_TEST_SUITE_P(Owners, MessageBoxTest, ::testing::Values(BoxCase{true}, BoxCase{false}),
                         [](const ::testing::TestParamInfo<BoxCase>& p) {
                           // gtest takes only letters, digits and underscores in these names.
                           return p.param.owned ? "OwnedByTheForm" : "Unowned";
                         });

TEST_F(Win32BackendTest, PutPixelsDrawsOnlyTheAreaAtItsPlace) {
  backend.showWindow(form, tk::ShowState::Normal);
  drain();
  const tk::Size size = backend.clientSize(form);
  const tk::Rgb grey = tk::makeRgb(240, 240, 240);
  const tk::Rgb red = tk::makeRgb(255, 0, 0);
  const tk::Rgb blue = tk::makeRgb(0, 0, 255);
  // As the layer puts an area of a client-sized picture: in bands the backend lends.
  const auto put = [&](const tk::PixelImage& image, const tk::Rect& area) {
    // Each band is borrowed for one part, filled from the picture and put before the next is asked
    // for.
    tk::forEachBand(area, [&](const tk::Rect& part) {
      const tk::PixelBand band = backend.lendBand(form, part, size);
      tk::copyToBand(image, band);
      backend.putPixels(form, band);
    });
  };
  tk::PixelImage image = filled(size.width, size.height, grey);
  // Grey everywhere first, so that the pixels around the area have a known colour to keep.
  put(image, tk::Rect::fromSize(0, 0, size.width, size.height));
  // A red block with one blue pixel at its top-left, put through an area that covers
  // only part of it.
  for (int y = 20; y < 60; ++y)
    for (int x = 30; x < 90; ++x) image.at(x, y) = red;
  image.at(30, 20) = blue;
  put(image, tk::Rect{30, 20, 60, 40});

  HDC dc = GetDC(hwnd);
  auto at = [&](int x, int y) {
    // A COLORREF keeps red in its lowest byte, so it is taken apart by the macros. Red and blue in
    // one picture would show up a swap of the two channels.
    const COLORREF c = GetPixel(dc, x, y);
    return tk::makeRgb(GetRValue(c), GetGValue(c), GetBValue(c));
  };
  EXPECT_EQ(at(30, 20), blue);
  EXPECT_EQ(at(59, 39), red);
  EXPECT_EQ(at(45, 30), red);
  EXPECT_EQ(at(60, 30), grey) << "right of the area";
  EXPECT_EQ(at(45, 40), grey) << "below the area";
  EXPECT_EQ(at(29, 20), grey);
  EXPECT_EQ(at(size.width - 1, size.height - 1), grey);
  ReleaseDC(hwnd, dc);
}

// The user's choice of colours, as the colour settings make it: session-wide.
TEST_F(Win32BackendTest, ButtonFaceIsTheSystems) {
  const int element = COLOR_BTNFACE;
  const COLORREF before = GetSysColor(COLOR_BTNFACE);
  const COLORREF chosen = RGB(200, 220, 180);
  ASSERT_NE(SetSysColors(1, &element, &chosen), FALSE);
  // Read while the chosen colour is in force and checked only after the old one is back, so a
  // failed check cannot leave the session's colours changed.
  const std::optional<tk::Rgb> face = backend.buttonFace();
  SetSysColors(1, &element, &before);
  drain();
  EXPECT_EQ(face, tk::makeRgb(200, 220, 180));
  // The second answer must follow the restored colour, so a value remembered from the first call
  // would fail.
  EXPECT_EQ(backend.buttonFace(),
            tk::makeRgb(GetRValue(before), GetGValue(before), GetBValue(before)));
}

// Told of new colours (by the settings, a theme, a high-contrast switch), the form is
// painted anew in them, whether or not the system repaints it as well.
TEST_F(Win32BackendTest, ColourChangeExposesTheWholeForm) {
  backend.showWindow(form, tk::ShowState::Normal);
  drain();
  SendMessageW(hwnd, WM_SYSCOLORCHANGE, 0, 0);
  // The expose may come in several pieces; only their union has to cover the client area.
  tk::Rect exposed;
  for (const Event& e : drain())
    if (e.kind == Kind::Expose && e.window == form) exposed = exposed.united(e.area);
  const tk::Size size = backend.clientSize(form);
  EXPECT_EQ(exposed, tk::Rect::fromSize(0, 0, size.width, size.height));
}

// The bars are the system's: outside the client area, with the layer's range, page and
// position, their input turned into the positions the layer moves to.
TEST_F(Win32BackendTest, ScrollBarsAreTheSystemsBesideTheClientArea) {
  backend.showWindow(form, tk::ShowState::Normal);
  drain();
  const int t = backend.systemScrollBarThickness();
  ASSERT_GT(t, 0);
  const tk::Size inside = backend.clientSize(form);
  const tk::ScrollBarState hidden{};
  // A range of 400 with the client's height as page, starting at 0, with lines of 8.
  tk::ScrollBarState vertical{true, 400, inside.height, 0, 8};
  backend.setScrollBars(form, hidden, vertical);

  EXPECT_NE(GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL, 0);
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & WS_HSCROLL, 0);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ASSERT_NE(GetScrollInfo(hwnd, SB_VERT, &info), FALSE);
  EXPECT_EQ(info.nMin, 0);
  // The system's maximum is the last position, inclusive, so a range of 400 ends at 399.
  EXPECT_EQ(info.nMax, 399);
  EXPECT_EQ(info.nPage, static_cast<UINT>(inside.height));
  EXPECT_EQ(info.nPos, 0);
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, inside.width - t) << "the bar lies beside the client area";
  EXPECT_EQ(backend.clientSize(form), inside) << "the layer's size counts the bar in";
  // The bar narrows the system's client area, but the layer's size has not changed, so no Resized
  // may come of it.
  for (const Event& e : drain()) EXPECT_NE(e.kind, Kind::Resized);

  const auto scrolledTo = [&]() -> std::optional<tk::Point> {
    std::optional<tk::Point> last;
    for (const Event& e : drain())
      if (e.kind == Kind::Scrolled && e.window == form) last = e.pos;
    return last;
  };
  SendMessageW(hwnd, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(scrolledTo(), (tk::Point{0, 8}));
  info.fMask = SIF_POS;
  GetScrollInfo(hwnd, SB_VERT, &info);
  // The backend has to move the system's thumb as well as report the new position.
  EXPECT_EQ(info.nPos, 8);
  // One notch down: the lines a notch the user chose.
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  // With the usual three lines this is 8 + 3 * 8 = 32.
  EXPECT_EQ(scrolledTo(), (tk::Point{0, 8 + static_cast<int>(lines) * 8}));
  // Half a notch is kept until the other half comes.
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA / 2)), 0);
  EXPECT_EQ(scrolledTo(), std::nullopt);
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA / 2)), 0);
  // The two halves, 60 each, make one whole notch up, which undoes the notch down: 32 - 24 = 8 at
  // three lines.
  EXPECT_EQ(scrolledTo(), (tk::Point{0, 8}));

  backend.setScrollBars(form, hidden, hidden);
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & WS_VSCROLL, 0);
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, inside.width);
  EXPECT_EQ(backend.clientSize(form), inside);
}

TEST_F(Win32BackendTest, ARefusedTimerIsNoTimer) {
  EXPECT_NE(backend.createTimer(50), 0U);
  // Without the window its timers belong to, the system refuses every SetTimer.
  HWND timers = FindWindowExW(HWND_MESSAGE, nullptr, L"tkTimers", nullptr);
  ASSERT_NE(timers, nullptr);
  DestroyWindow(timers);
  // Zero is the answer for failure, so a caller can tell a refused timer from a real one.
  EXPECT_EQ(backend.createTimer(50), 0U);
}

TEST(Screen, TheDesignFontMeasuresItsDesignedHeight) {
  Win32Backend backend;
  if (backend.screenDensity() != 96) GTEST_SKIP() << "not a 96 dpi screen";
  // The layout is designed for 13 pixels; anything else scales the window's controls.
  EXPECT_EQ(backend.textHeight(tk::FontRequest{"MS Sans Serif", -11}), 13);
  // A negative height asks for the size of the characters without their internal leading, so the
  // measured line is taller: 13 pixels for 11, and 20 for 17.
  EXPECT_EQ(backend.textHeight(tk::FontRequest{"MS Sans Serif", -17}), 20);
}

}  // namespace
