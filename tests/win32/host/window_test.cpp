// The window under wine as a person meets it: its place, frame and first paint, the
// minimise button and the task-bar button, the close button, the show states a start-up
// asks for, and the box of a system out of timers.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "form_test_base.h"

namespace wine {
namespace {

using e2e::Shown;
using xtest::rgb;
using xtest::rgbText;

constexpr xtest::Rgb kFace = rgb(240, 240, 240);
const std::string kDesignedOuter = "193,166,285,289";

class Window : public FormTest {
 protected:
  bool hiddenBehindItsButton() {
    return refresh() && field("visible") == "0" && field("ownerIconic") == "1";
  }
  bool waitState(const std::string& iconicZoomed) {
    return xtest::pollUntil(
        [&] { return refresh() && field("iconic") + field("zoomed") == iconicZoomed; }, 5s,
        100ms);
  }
};

TEST_F(Window, StandsWhereDesignedPaintsAndCloses) {
  ASSERT_TRUE(start({Desktop::hoverExe().string()})) << line;
  ASSERT_TRUE(painted());
  EXPECT_EQ(field("outer"), kDesignedOuter);
  EXPECT_EQ(field("iconic") + field("zoomed"), "00") << "neither minimised nor maximised";
  // Owned by the application window, which carries the title and is shown without a
  // size, unowned, not a tool window.
  EXPECT_EQ(field("owner"), "1");
  EXPECT_EQ(field("ownerTitle"), "hover");
  EXPECT_EQ(field("ownerVisible") + " " + field("ownerSize") + " " + field("ownerOwned") +
                field("ownerToolWindow"),
            "1 0x0 00");
  d.shot("first-paint");

  // The frame from its designed outer edges, the desktop beyond them.
  const xtest::Rgb desktop = d.x.pixel(5, 5);
  struct Edge {
    int outX, outY, inX, inY;
    const char* what;
  };
  for (const Edge& e : {Edge{192, 200, 193, 200, "left"}, Edge{300, 165, 300, 166, "top"},
                        Edge{478, 300, 477, 300, "right"}, Edge{300, 455, 300, 454, "bottom"}}) {
    EXPECT_EQ(rgbText(d.x.pixel(e.outX, e.outY)), rgbText(desktop)) << e.what;
    EXPECT_NE(rgbText(d.x.pixel(e.inX, e.inY)), rgbText(desktop)) << e.what;
  }
  const auto caption = Desktop::pointField(line, "caption");
  const auto close = Desktop::pointField(line, "close");
  ASSERT_TRUE(caption && close) << line;
  EXPECT_EQ(rgbText(d.x.pixel((origin().x + caption->x) / 2, close->y)), rgbText(e2e::kRed))
      << "the caption shows the program's icon";

  const Point o = origin();
  struct Probe {
    int x, y;
    xtest::Rgb rgb;
    const char* what;
  };
  const xtest::Rgb outline = rgb(102, 0, 0);
  for (const Probe& p : {
           Probe{83, 67, e2e::kRed, "disc centre"},
           Probe{33, 67, outline, "outline, left end of the centre row"},
           Probe{133, 67, outline, "outline, right end of the centre row"},
           Probe{83, 17, outline, "outline, top of the centre column"},
           Probe{43, 67, rgb(177, 0, 0), "40 pixels left of the centre"},
           Probe{32, 16, kFace, "white top-left corner keyed"},
           Probe{134, 16, kFace, "white top-right corner keyed"},
           Probe{32, 118, kFace, "white bottom-left corner keyed"},
           Probe{135, 50, kFace, "2-pixel strip right of the picture"},
           Probe{83, 120, kFace, "2-pixel strip below the picture"},
           Probe{200, 60, kFace, "where hidden Image2 lies"},
           Probe{200, 180, kFace, "where hidden Image3 lies"},
       }) {
    EXPECT_EQ(rgbText(d.x.pixel(o.x + p.x, o.y + p.y)), rgbText(p.rgb)) << p.what;
  }

  // Minimised by its button the window hides behind the minimised task-bar button, which
  // brings it back in its place, switching as before.
  moveInClient(200, 200);
  ASSERT_TRUE(waitShown(Shown::Normal));
  d.probe({"minimize", "Form1"});
  EXPECT_TRUE(xtest::pollUntil([&] { return hiddenBehindItsButton(); }, 5s, 100ms)) << line;
  d.probe({"restore", "Form1"});
  const auto back = d.waitWindow("Form1", 5s);
  ASSERT_TRUE(back) << "the task-bar button did not bring it back";
  line = *back;
  EXPECT_EQ(field("outer") + " " + field("ownerIconic"), kDesignedOuter + " 0");
  EXPECT_TRUE(waitShown(Shown::Normal));
  moveInClient(83, 67);
  EXPECT_TRUE(waitShown(Shown::Hover)) << "hover switching goes on";

  d.x.movePointer(close->x, close->y);
  d.x.pressButton(1);
  d.x.releaseButton(1);
  EXPECT_EQ(program->finish(), 0) << "closed by the close button";
  EXPECT_EQ(d.probe({"window", "Form1"}), "found=0") << "the window is gone";
}

TEST_F(Window, StartedMaximisedFillsTheScreenWithTheDiscInPlace) {
  ASSERT_TRUE(start({"start", "/wait", "/max", Desktop::windowsPath(Desktop::hoverExe())}));
  EXPECT_TRUE(waitState("01")) << line;
  d.shot("start-max");
  EXPECT_EQ(origin().x, 0) << "the client area starts at the screen's left edge";
  EXPECT_TRUE(painted());
  d.probe({"close", "Form1"});  // as the system menu's Close sends it
  EXPECT_EQ(program->finish(), 0) << "the exit code passed through";
}

// SW_SHOWMINIMIZED, as "start /min" gives it, opens the window normal, in its place, active.
TEST_F(Window, StartedMinimisedOpensNormal) {
  ASSERT_TRUE(start({"start", "/wait", "/min", Desktop::windowsPath(Desktop::hoverExe())}));
  EXPECT_TRUE(waitState("00")) << line;
  d.shot("start-min");
  EXPECT_EQ(field("outer"), kDesignedOuter);
  EXPECT_TRUE(painted());
  EXPECT_EQ(field("foreground"), "1");
  d.x.pressKey("Alt_L");
  d.x.tapKey("F4");
  d.x.releaseKey("Alt_L");
  EXPECT_EQ(program->finish(), 0) << "closed by Alt+F4";
}

// A shortcut set to "minimised" (SW_SHOWMINNOACTIVE) starts the program as its minimised
// task-bar button, not activated; the button brings the window up, normal, in its place.
TEST_F(Window, AMinimisedShortcutStartsAsTheTaskBarButton) {
  program = d.run({Desktop::launchExe().string(), "--show", "7",
                   Desktop::windowsPath(Desktop::hoverExe())});
  ASSERT_TRUE(xtest::pollUntil([&] { return hiddenBehindItsButton(); }, 60s, 100ms)) << line;
  d.shot("shortcut-minimised");
  EXPECT_EQ(field("foreground"), "0");
  d.probe({"restore", "Form1"});
  const auto up = d.waitWindow("Form1", 5s);
  ASSERT_TRUE(up);
  line = *up;
  EXPECT_EQ(field("iconic") + field("zoomed") + " " + field("outer"), "00 " + kDesignedOuter);
  EXPECT_TRUE(painted());
  d.probe({"close", "Form1"});
  EXPECT_EQ(program->finish(), 0);
  EXPECT_NE(program->output().find("exit code=0"), std::string::npos)
      << "the launcher saw the program end: " << program->output();
}

TEST_F(Window, ARefusedTimerIsReportedInTheErrorBoxAndEndsWithOne) {
  program = d.run({Desktop::launchExe().string(), "--refuse-timers",
                   Desktop::windowsPath(Desktop::hoverExe())});
  std::string box;
  // As a person sees it: visible, with its text control made (the dialog exists before both).
  ASSERT_TRUE(xtest::pollUntil(
      [&] {
        box = d.probe({"box", "Application Error"});
        return Desktop::field(box, "found") == "1" && Desktop::field(box, "visible") == "1" &&
               Desktop::field(box, "textctl") == "1";
      },
      60s, 100ms))
      << "no \"Application Error\" box: " << box;
  d.shot("error-box");
  const auto text = box.substr(box.find(" text=") + 6);
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(Exception EReadError in module hover\.exe at [0-9A-F]{8}\.\\r\\n)"
                       R"(Error reading Timer1\.OnTimer: Not enough timers available\.\\r\\n)")))
      << text;
  EXPECT_EQ(Desktop::field(box, "owner") + Desktop::field(box, "icon") +
                Desktop::field(box, "ok"),
            "011")
      << "no owner, an error icon and an OK button";
  EXPECT_NE(Desktop::field(d.probe({"window", "Form1"}), "visible"), "1")
      << "the main window was never shown";
  // The box may not have the focus the moment it appears: keep pressing until it goes.
  for (int i = 0; i < 20 && program->running(); ++i) {
    d.x.tapKey("Return");
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(program->finish(1s), 1) << "dismissed with Return";
}

}  // namespace
}  // namespace wine
