// Faults made real, end to end: a refused allocation while the picture switches or the
// window grows, error boxes while the loop runs, termination signals, and the X server
// going away.
//
// The refused timer and the missing display are the start-up tests' (tests/e2e); here
// the program runs with inject_faults preloaded (see there for the trigger and counters).
#include <signal.h>

#include <algorithm>
#include <thread>

#include "probes.h"
#include "session.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using e2e::Point;
using e2e::Session;
using e2e::Shown;
using xtest::WindowId;
using xtest::WmKind;

constexpr Point kBackground{10, 10};
constexpr Point kDisc{83, 67};

std::vector<std::pair<std::string, std::string>> injected() {
  return {{"LD_PRELOAD", INJECT_FAULTS_LIB}};
}

// Starts the program with the fault library and waits for the first paint, the pointer
// resting on the window's background.
WindowId startInjected(Session& s) {
  s.launch({}, injected());
  const auto w = s.x.findClient("Form1");
  if (!w) {
    ADD_FAILURE() << "no window Form1; standard error:\n" << s.program->stderrText();
    return 0;
  }
  EXPECT_TRUE(e2e::waitPainted(s.x, *w));
  s.x.moveInClient(*w, kBackground.x, kBackground.y);
  return *w;
}

// The application title, which the handlers' error boxes carry: what the task bar shows
// for the program.
std::string applicationTitle(Session& s, WindowId w) {
  return s.x.text(w, "WM_ICON_NAME").value_or("");
}

// Refuses the next picture assignment and brings it about by moving onto the disc; returns
// the handler's error box.
std::optional<WindowId> failTheNextSwitch(Session& s, WindowId w) {
  if (!armAllocationFailure(*s.program)) {
    ADD_FAILURE() << "the fault library did not arm; standard error:\n" << s.program->stderrText();
    return std::nullopt;
  }
  s.x.moveInClient(w, kDisc.x, kDisc.y);
  const std::string title = applicationTitle(s, w);
  const auto box = s.x.findClient(title);
  if (!box) {
    ADD_FAILURE() << "no error box titled \"" << title << "\"; standard error:\n"
                  << s.program->stderrText();
  }
  return box;
}

// Return, as a user would, until the box goes (it may not have the focus at once).
bool dismiss(Session& s, WindowId box) {
  const bool gone = xtest::pollUntil([&] {
    s.x.tapKey("Return");
    return !s.x.viewable(box);
  }, 10s, 200ms);
  s.x.releaseKey("Return");
  return gone;
}

bool boxUp(Session& s, const std::string& title) {
  const auto boxes = s.x.clientsNamed(title);
  return std::any_of(boxes.begin(), boxes.end(), [&](WindowId b) { return s.x.viewable(b); });
}

// Several ticks without a change.
void expectStays(Session& s, WindowId w, Shown shown) {
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(e2e::shownText(s.shown(w)), e2e::shownText(shown));
}

class RefusedSwitch : public testing::TestWithParam<WmKind> {};

TEST_P(RefusedSwitch, ShowsTheHandlerBoxGoesOnAndRetriesOnlyAfterTheFlagGoesBackAndForth) {
  Session s(GetParam());
  const WindowId w = startInjected(s);
  ASSERT_NE(w, 0u);

  const auto box = failTheNextSwitch(s, w);
  ASSERT_TRUE(box);
  EXPECT_EQ(linesWith(*s.program, "inject: refused an allocation"), 1);
  // Modal to the program's windows: owned by Form1.
  EXPECT_EQ(s.x.cardinals(*box, "WM_TRANSIENT_FOR"), std::vector<long>{static_cast<long>(w)});
  EXPECT_EQ(e2e::shownText(s.shown(w)), e2e::shownText(Shown::Normal));
  ASSERT_TRUE(dismiss(s, *box));
  EXPECT_TRUE(s.program->running());

  // The shown flag went to 1 before the assignment failed: ticks on the disc change
  // nothing, however the pointer moves there.
  s.x.moveInClient(w, kDisc.x + 5, kDisc.y + 5);
  s.x.moveInClient(w, kDisc.x, kDisc.y);
  expectStays(s, w, Shown::Normal);
  // Off the disc the normal picture is assigned (it is shown already), and back on it the
  // switch is made again.
  s.x.moveInClient(w, kBackground.x, kBackground.y);
  expectStays(s, w, Shown::Normal);
  s.x.moveInClient(w, kDisc.x, kDisc.y);
  EXPECT_TRUE(s.waitShown(w, Shown::Hover));
  s.x.moveInClient(w, kBackground.x, kBackground.y);
  EXPECT_TRUE(s.waitShown(w, Shown::Normal));

  EXPECT_FALSE(boxUp(s, applicationTitle(s, w))) << "a second box";
  EXPECT_EQ(linesWith(*s.program, "inject: refused an allocation"), 1);
  s.x.sendDeleteWindow(w);
  EXPECT_EQ(s.program->waitExit(10s), 0) << s.program->stderrText();
}

INSTANTIATE_TEST_SUITE_P(Wm, RefusedSwitch, testing::Values(WmKind::NoWm, WmKind::Openbox),
                         e2e::wmParamName);

// While a box is up the timer's periods pass unhandled; afterwards they come as one tick,
// not as a burst, and the loop is back to one tick a period.
TEST(ErrorBox, TheLoopGoesOnAfterItAndTheTicksDoNotPileUpBehindIt) {
  Session s(WmKind::Openbox);
  const WindowId w = startInjected(s);
  ASSERT_NE(w, 0u);
  const auto before = timerCounts(*s.program);
  ASSERT_TRUE(before);
  const auto box = failTheNextSwitch(s, w);
  ASSERT_TRUE(box);

  // Input to the window is dropped while the box is up.
  const auto held = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    s.x.moveInClient(w, i % 2 == 0 ? kBackground.x : kDisc.x, kDisc.y);
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(dismiss(s, *box));
  const auto heldFor = std::chrono::steady_clock::now() - held;
  std::this_thread::sleep_for(1s);
  const auto after = timerCounts(*s.program);
  ASSERT_TRUE(after);

  const auto periods = after->expirations - before->expirations;
  const auto reads = after->reads - before->reads;
  const auto heldPeriods = static_cast<std::uint64_t>(heldFor / 50ms);
  std::printf("[ figures  ] error box up %.1f s: %llu timer periods passed, the loop took %llu "
              "ticks, %llu periods in one\n",
              std::chrono::duration<double>(heldFor).count(),
              static_cast<unsigned long long>(periods), static_cast<unsigned long long>(reads),
              static_cast<unsigned long long>(after->most));
  EXPECT_GE(periods, heldPeriods);
  EXPECT_GE(after->most, heldPeriods / 2) << "the periods under the box were not folded";
  EXPECT_LE(reads + heldPeriods / 2, periods) << "ticks were taken while the box was up";

  // And the switching goes on.
  s.x.moveInClient(w, kBackground.x, kBackground.y);
  expectStays(s, w, Shown::Normal);
  s.x.moveInClient(w, kDisc.x, kDisc.y);
  EXPECT_TRUE(s.waitShown(w, Shown::Hover));
  EXPECT_FALSE(boxUp(s, applicationTitle(s, w)));
}

// The handler's box is modal to Form1's input, not to its painting: what another window
// uncovers, and what a resize adds, is painted while the box is up.
TEST(ErrorBox, TheWindowGoesOnPaintingUnderIt) {
  Session s(WmKind::Openbox);
  const WindowId w = startInjected(s);
  ASSERT_NE(w, 0u);
  const auto box = failTheNextSwitch(s, w);
  ASSERT_TRUE(box);
  const auto g = s.x.geometry(w);
  ASSERT_TRUE(g);
  auto clientShows = [&](int x, int y, xtest::Rgb color) {
    return xtest::pollUntil([&] { return s.x.clientPixel(w, x, y) == color; });
  };

  // Left of and below the box, which is centred on the window.
  constexpr xtest::Rgb kBlue = xtest::rgb(40, 60, 200);
  const WindowId cover =
      s.x.openWindow({g->x + 10, g->y + 190, 60, 60}, kBlue, "cover", /*overrideRedirect=*/true);
  ASSERT_TRUE(clientShows(30, 220, kBlue));
  s.x.destroyWindow(cover);
  EXPECT_TRUE(clientShows(30, 220, e2e::kFace)) << "what the cover left was not repainted";

  s.x.resize(w, 500, 400);
  EXPECT_TRUE(xtest::pollUntil([&] {
    const auto now = s.x.geometry(w);
    return now && now->width == 500 && now->height == 400;
  }));
  EXPECT_TRUE(clientShows(450, 350, e2e::kFace))
      << "the new part is " << xtest::rgbText(s.x.clientPixel(w, 450, 350));
  EXPECT_EQ(xtest::rgbText(s.x.clientPixel(w, kDisc.x, kDisc.y)), xtest::rgbText(e2e::kRed));
  s.shot("under-the-box");
  EXPECT_TRUE(boxUp(s, applicationTitle(s, w)));
  ASSERT_TRUE(dismiss(s, *box));
}

// A bigger window needs no bigger pixel store: painting goes through bands of a fixed
// size, had at the first paint. With every large allocation after the signal refused, the
// window grown to 1000 x 900 (eleven times the pixels) is painted whole and goes on
// switching, and nothing was refused, so nothing was asked for.
TEST(PixelStore, AGrownWindowIsPaintedWithoutAskingForMore) {
  Session s(WmKind::NoWm);
  s.launch({}, {{"LD_PRELOAD", INJECT_FAULTS_LIB}, {"INJECT_REFUSE_LARGE", "1"}});
  const auto w = s.x.findClient("Form1");
  ASSERT_TRUE(w) << s.program->stderrText();
  ASSERT_TRUE(e2e::waitPainted(s.x, *w));
  const std::string title = applicationTitle(s, *w);
  ASSERT_TRUE(armAllocationFailure(*s.program));
  s.x.resize(*w, 1000, 900);
  ASSERT_TRUE(xtest::pollUntil([&] {
    return xtest::rgbText(s.x.clientPixel(*w, 900, 800)) == xtest::rgbText(e2e::kFace);
  })) << "the grown part was not painted; standard error:\n" << s.program->stderrText();

  s.x.moveInClient(*w, kDisc.x, kDisc.y);
  EXPECT_TRUE(s.waitShown(*w, Shown::Hover));
  s.x.moveInClient(*w, 500, 450);
  EXPECT_TRUE(s.waitShown(*w, Shown::Normal));
  EXPECT_EQ(linesWith(*s.program, "inject: refused an allocation"), 0) << s.program->stderrText();
  EXPECT_FALSE(boxUp(s, title));
  EXPECT_FALSE(boxUp(s, "Application Error"));
  s.x.sendDeleteWindow(*w);
  EXPECT_EQ(s.program->waitExit(10s), 0) << s.program->stderrText();
}

struct SignalCase {
  const char* name;
  int signal;
  int exitCode;
  bool duringBox;
};

class Signals : public testing::TestWithParam<SignalCase> {};

// SIGTERM and SIGINT end the loop like a close does: the forms are destroyed, the
// connection closed, and the exit code says which signal it was. With a box up the box
// goes first.
TEST_P(Signals, EndTheProgramThroughTheNormalShutdown) {
  const SignalCase& c = GetParam();
  Session s(WmKind::Openbox);
  const WindowId w = startInjected(s);
  ASSERT_NE(w, 0u);
  if (c.duringBox) {
    ASSERT_TRUE(failTheNextSwitch(s, w));
  }

  const std::string title = applicationTitle(s, w);
  ::kill(s.program->pid(), c.signal);
  EXPECT_EQ(s.program->waitExit(10s), c.exitCode) << s.program->stderrText();
  EXPECT_TRUE(xtest::pollUntil([&] { return !s.x.exists(w) && !boxUp(s, title); }, 5s))
      << "windows left behind";
  EXPECT_EQ(s.program->stderrText().find("X error"), std::string::npos)
      << s.program->stderrText();
}

INSTANTIATE_TEST_SUITE_P(Quit, Signals,
                         testing::Values(SignalCase{"Term", SIGTERM, 0, false},
                                         SignalCase{"Int", SIGINT, 130, false},
                                         SignalCase{"TermWithABoxUp", SIGTERM, 0, true},
                                         SignalCase{"IntWithABoxUp", SIGINT, 130, true}),
                         [](const testing::TestParamInfo<SignalCase>& p) { return p.param.name; });

struct ServerLossCase {
  WmKind wm;
  bool pointerStorm;
};

class ServerGone : public testing::TestWithParam<ServerLossCase> {};

// The server is killed outright. The program must notice, say so and exit with 1 by
// itself: no hang, no signal, no core. The test keeps no connection of its own across the
// kill (Xlib would end the test on it).
TEST_P(ServerGone, TheProgramSaysSoAndExitsWithOne) {
  const ServerLossCase& c = GetParam();
  xtest::XServer server;
  xtest::WindowManager wm(server, c.wm);
  xtest::Program program({HOVER_EXE, {}, server.display(), {}});
  {
    xtest::Connection x(server.display());
    const auto w = x.findClient("Form1");
    ASSERT_TRUE(w) << program.stderrText();
    ASSERT_TRUE(e2e::waitPainted(x, *w));
  }
  std::optional<xtest::Process> storm;
  if (c.pointerStorm) {
    // Moves on and off the disc as fast as xdotool makes them, so the program is busy
    // handling and repainting when the server goes.
    xtest::ProcessOptions o;
    o.argv = {"sh", "-c",
              "while :; do xdotool mousemove 280 250 mousemove 200 200 mousemove 330 280; done"};
    o.setEnv = {{"DISPLAY", server.display()}};
    storm.emplace(o);
    std::this_thread::sleep_for(1s);
  }
  const auto killedAt = std::chrono::steady_clock::now();
  server.kill();

  const auto code = program.waitExit(10s);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - killedAt;
  ASSERT_TRUE(code) << "still running 10 s after the server went";
  std::printf("[ figures  ] X server killed (%s, %s): exit %d after %.3f s\n",
              xtest::wmName(c.wm), c.pointerStorm ? "busy" : "idle", *code, took.count());
  EXPECT_EQ(*code, 1) << (*code >= 128 ? "ended by a signal" : "");
  EXPECT_NE(program.stderrText().find("hover: lost the connection to the X server"),
            std::string::npos)
      << program.stderrText();
  // The socket the killed server leaves behind stays: by now its display number may be
  // another server's, whose socket has the same name, and the next server on the number
  // replaces a stale one.
}

INSTANTIATE_TEST_SUITE_P(Kill, ServerGone,
                         testing::Values(ServerLossCase{WmKind::NoWm, false},
                                         ServerLossCase{WmKind::NoWm, true},
                                         ServerLossCase{WmKind::Openbox, false},
                                         ServerLossCase{WmKind::Openbox, true}),
                         [](const testing::TestParamInfo<ServerLossCase>& p) {
                           return std::string(xtest::wmName(p.param.wm)) +
                                  (p.param.pointerStorm ? "_Busy" : "_Idle");
                         });

}  // namespace
}  // namespace reliability
