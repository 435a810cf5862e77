// The error boxes as their own windows on sway: the start-up box (a refused timer) and a
// handler's box (a refused picture switch), dismissed with the pointer on OK or closed
// through the compositor.
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "wayland_session.h"

namespace wle2e {
namespace {

const std::string kStartupBox = "title=\"Application Error\"";

// OK sits centred at the bottom of the box, about 24 pixels above its client's edge.
void pointAtOk(Session& s, const wltest::View& box) {
  const Rect c = s.client(box);
  s.sway.pointer().moveTo(c.x + c.width / 2, c.y + c.height - 24);
}

// A box as a person sees it: on the screen, its face all round and its button in it, in
// the program's own frame when it draws one. sway
// lists a window in its tree before it shows it, and may still be placing it then: each
// look asks for it anew. Returns the box as it was then seen.
std::optional<wltest::View> waitSeen(Session& s, const std::string& criteria) {
  std::optional<wltest::View> seen;
  const bool shown = xtest::pollUntil([&] {
    seen = s.sway.view(criteria);
    if (!seen) return false;
    const Rect c = s.client(*seen);
    const auto shot = s.sway.grab(c);
    int face = 0;
    for (int y = c.y; y < c.y + c.height; ++y) {
      for (int x = c.x; x < c.x + c.width; ++x) face += shot.at(x, y) == e2e::kFace;
    }
    const bool clientSeen = face > c.width * c.height / 2 && shot.at(c.x, c.y) == e2e::kFace &&
                            shot.at(c.x + c.width - 1, c.y + c.height - 1) == e2e::kFace &&
                            face < c.width * c.height;
    if (!clientSeen || s.frame() == Frame::Sway) return clientSeen;
    // The program's own frame, its title bar unlike the face, around the client.
    const auto title = s.sway.grab({seen->content.x, seen->content.y, seen->content.width, 1});
    return title.at(seen->content.x + seen->content.width / 2, seen->content.y) != e2e::kFace;
  });
  return shown ? seen : std::nullopt;
}

// How a user dismisses the box: OK with the pointer, a key (its Linux code), or the
// compositor's close.
struct Dismissal {
  const char* name;
  Frame frame;
  unsigned key;  // 0: the pointer on OK, or closing when close is set
  bool close = false;
};
void PrintTo(const Dismissal& d, std::ostream* os) { *os << d.name; }

class StartupBox : public testing::TestWithParam<Dismissal> {};

TEST_P(StartupBox, ShowsWithoutTheMainWindowAndEndsTheProgramWithOne) {
#ifndef FAIL_TIMERFD_LIB
  GTEST_SKIP() << "built without the timer refusal library";
#else
  const Dismissal& dismiss = GetParam();
  Session s({dismiss.frame});
  s.launch({}, {{"LD_PRELOAD", FAIL_TIMERFD_LIB}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
  ASSERT_TRUE(s.sway.waitView(kStartupBox))
      << "no \"Application Error\" box; standard error:\n" << s.program->stderrText();
  const auto box = waitSeen(s, kStartupBox);
  ASSERT_TRUE(box) << "the box never showed on the screen";
  EXPECT_EQ(box->appId, "hover");
  EXPECT_TRUE(s.sway.views("title=Form1").empty()) << "the main window was shown";
  s.shot("box");

  if (dismiss.close) {
    ASSERT_TRUE(s.sway.kill(kStartupBox));
  } else if (dismiss.key != 0) {
    // The new box has the keyboard's focus.
    s.sway.keyboard().tap(dismiss.key);
  } else {
    pointAtOk(s, *box);
    s.sway.pointer().press(wltest::kLeftButton);
    // The button acts on release, not on the press.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(s.program->running()) << "the box went on the press";
    s.sway.pointer().release(wltest::kLeftButton);
  }
  EXPECT_EQ(s.program->waitExit(10s), 1) << s.program->stderrText();
  EXPECT_TRUE(s.sway.views("app_id=hover").empty());
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Sway, StartupBox,
    testing::Values(Dismissal{"SwayFrame_ClickOk", Frame::Sway, 0},
                    Dismissal{"OwnFrame_ClickOk", Frame::Own, 0},
                    Dismissal{"SwayFrame_Close", Frame::Sway, 0, true},
                    Dismissal{"OwnFrame_Close", Frame::Own, 0, true},
                    Dismissal{"Return", Frame::Sway, wltest::kKeyReturn},
                    Dismissal{"KeypadEnter", Frame::Sway, wltest::kKeyKeypadEnter},
                    Dismissal{"Escape", Frame::Sway, wltest::kKeyEscape},
                    Dismissal{"Space", Frame::Sway, wltest::kKeySpace}),
    [](const testing::TestParamInfo<Dismissal>& p) { return p.param.name; });

#ifdef INJECT_FAULTS_LIB
int linesWith(const xtest::Program& program, const std::string& text) {
  std::istringstream in(program.stderrText());
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
  return n;
}

// Starts the program, has the next switch of the picture refused its memory and moves the
// pointer onto the disc: the handler's box comes up over Form1. Returns the box as seen.
std::optional<wltest::View> raiseHandlerBox(Session& s) {
  s.launch({}, {{"LD_PRELOAD", INJECT_FAULTS_LIB}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
  if (!s.sway.waitView("title=Form1")) {
    ADD_FAILURE() << "no Form1; standard error:\n" << s.program->stderrText();
    return std::nullopt;
  }
  if (!s.waitImageAt(e2e::kImageAt)) {
    ADD_FAILURE() << "Form1 was not painted";
    return std::nullopt;
  }
  ::kill(s.program->pid(), SIGUSR1);
  if (!xtest::pollUntil([&] { return linesWith(*s.program, "inject: armed") == 1; })) {
    ADD_FAILURE() << "the fault was not armed; standard error:\n" << s.program->stderrText();
    return std::nullopt;
  }
  s.moveInClient(83, 67);
  // Titled with the application title.
  if (!s.sway.waitView("title=hover")) {
    ADD_FAILURE() << "no handler box; standard error:\n" << s.program->stderrText();
    return std::nullopt;
  }
  const auto box = waitSeen(s, "title=hover");
  EXPECT_TRUE(box) << "the box never showed on the screen";
  return box;
}
#endif

class HandlerBox : public testing::TestWithParam<Frame> {};

TEST_P(HandlerBox, ShowsOverThePaintedWindowAndTheProgramGoesOnAfterIt) {
#ifndef INJECT_FAULTS_LIB
  GTEST_SKIP() << "built without the fault library";
#else
  Session s({GetParam()});
  const auto box = raiseHandlerBox(s);
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->floating);
  s.shot("box");
  // Form1 stays painted under it.
  EXPECT_EQ(e2e::shownText(s.shown()), e2e::shownText(Shown::Normal));

  pointAtOk(s, *box);
  s.sway.pointer().press(wltest::kLeftButton);
  s.sway.pointer().release(wltest::kLeftButton);
  EXPECT_TRUE(xtest::pollUntil([&] { return s.sway.views("title=hover").empty(); }))
      << "the box outlived a click on OK";
  EXPECT_TRUE(s.program->running()) << s.program->stderrText();

  // The program goes on: off the disc and back on it the switch is made.
  s.moveInClient(10, 10);
  std::this_thread::sleep_for(300ms);
  s.moveInClient(83, 67);
  EXPECT_TRUE(s.waitShown(Shown::Hover)) << e2e::shownText(s.shown());
  ASSERT_TRUE(s.sway.kill("title=Form1"));
  EXPECT_EQ(s.program->waitExit(10s), 0) << s.program->stderrText();
#endif
}

// The box is modal to Form1's input, not to its painting: a move that would have changed
// what the next switch does is dropped, and a new size is painted while the box is up.
TEST_P(HandlerBox, TheWindowUnderItTakesNoInputButIsPaintedAtANewSize) {
#ifndef INJECT_FAULTS_LIB
  GTEST_SKIP() << "built without the fault library";
#else
  Session s({GetParam()});
  ASSERT_TRUE(raiseHandlerBox(s));
  // Off the disc onto Form1's background, where the box does not cover it, then away from
  // every window, so that nothing moves over Form1 once the box is gone.
  s.moveInClient(10, 10);
  s.moveInClient(-100, 10);

  // Smaller, so that what was painted for the old size would still show past the new edge
  // (sway shows the last buffer until a new one comes, whatever size it gave the window).
  ASSERT_TRUE(s.resizeClient(250, 200)) << "the client is " << s.client();
  EXPECT_TRUE(xtest::pollUntil([&] {
    const auto client = s.clientSnapshot();
    const auto o = e2e::pictureOrigin(client);
    // Past the right edge of the new client and of any frame around it.
    const Rect c = s.client();
    const int bx = c.x + c.width + 8, by = c.y + 10;
    const Rgb beyond = s.sway.grab({bx, by, 1, 1}).at(bx, by);
    return o && o->x == e2e::kImageAt.x && o->y == e2e::kImageAt.y &&
           client.at(c.width - 1, c.height - 1) == e2e::kFace && beyond != e2e::kFace;
  })) << "the new size was not painted under the box";
  EXPECT_FALSE(s.sway.views("title=hover").empty()) << "the box went";
  s.shot("resized-under-the-box");

  s.sway.keyboard().tap(wltest::kKeyReturn);
  ASSERT_TRUE(xtest::pollUntil([&] { return s.sway.views("title=hover").empty(); }))
      << "the box outlived Return";
  std::this_thread::sleep_for(300ms);  // six ticks for whatever the box left waiting
  // Back onto the disc: the program never saw the pointer leave it, so the refused switch
  // is not made again.
  s.moveInClient(83, 67);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(e2e::shownText(s.shown()), e2e::shownText(Shown::Normal))
      << "a move under the box reached Form1";
  // Off it and back on, as after any refused switch: the switch is made.
  s.moveInClient(10, 10);
  std::this_thread::sleep_for(300ms);
  s.moveInClient(83, 67);
  EXPECT_TRUE(s.waitShown(Shown::Hover)) << e2e::shownText(s.shown());
  EXPECT_TRUE(s.program->running()) << s.program->stderrText();
#endif
}

INSTANTIATE_TEST_SUITE_P(Sway, HandlerBox, testing::Values(Frame::Sway, Frame::Own),
                         [](const auto& p) { return frameName(p.param); });

}  // namespace
}  // namespace wle2e
