// The hover walks: paths of the pointer and of its buttons over Form1, with the picture
// Image1 must show along the way. The rules they check are the program's and the same on
// every platform, so there is one table; each backend's suite has a walker that makes the
// steps happen there and reads the picture back.
//
// Points are client coordinates of the designed layout at 96 pixels per inch; a walker maps
// them to where they are on its screen (frames, scroll positions, densities). None lies
// just above and left of the pixels that tell the picture (40 and 50 pixels left of the
// disc's centre), where a compositor's cursor in the screenshot would hide them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace walks {

enum class Shown { Normal, Hover, Neither };

inline std::string shownText(Shown s) {
  switch (s) {
    case Shown::Normal: return "normal";
    case Shown::Hover: return "hover";
    case Shown::Neither: return "neither picture";
  }
  return "?";
}

enum class Button { Left, Middle, Right };

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  [[nodiscard]] bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

struct Step {
  enum Kind {
    At, Outside, TitleBar, ScrollBar, Press, Release, Scroll, Unscroll, Becomes, Stays
  } kind;
  int x = 0, y = 0;
  Button button = Button::Left;
  Shown shown = Shown::Normal;
  int width = 0;  // Scroll: the client width the window is narrowed to
};

// A jump of the pointer, as a fast pointer makes it. Inside one of the walk's covers the
// point lies over another client's window.
inline Step at(int x, int y) { return {Step::At, x, y}; }
// Beside the window, over no other window.
inline Step outside() { return {Step::Outside}; }
// Over the window's title bar, whoever draws it (with nobody: just above the window).
inline Step titleBar() { return {Step::TitleBar}; }
// Over the horizontal scroll bar, which only a Scroll step brings.
inline Step scrollBar() { return {Step::ScrollBar}; }
inline Step press(Button b) { return {Step::Press, 0, 0, b}; }
inline Step release(Button b) { return {Step::Release, 0, 0, b}; }
// The client area narrowed to `width` at its full height, and the horizontal bar's thumb
// dragged to its end: the content scrolls by (dx, 0). Later points are mapped by it.
inline Step scrolled(int width, int dx) {
  return {Step::Scroll, dx, 0, Button::Left, Shown::Normal, width};
}
// The window back at its designed size: no bars, nothing scrolled.
inline Step unscrolled() { return {Step::Unscroll}; }
// The picture switches within a generous bound...
inline Step becomes(Shown s) { return {Step::Becomes, 0, 0, Button::Left, s}; }
// ...or is still the same after several ticks.
inline Step stays(Shown s) { return {Step::Stays, 0, 0, Button::Left, s}; }

struct Walk {
  const char* name;
  std::vector<Step> steps;
  // Windows of another client over these parts of the client area, for the whole walk.
  std::vector<Area> covers = {};

  [[nodiscard]] bool scrolls() const {
    for (const Step& s : steps)
      if (s.kind == Step::Scroll) return true;
    return false;
  }
};
inline void PrintTo(const Walk& w, std::ostream* os) { *os << w.name; }

// Two covers that leave the pixels a walker reads the picture from (40 and 50 pixels left
// of the disc's centre) in sight.
inline constexpr Area kOverBackground{150, 150, 110, 110};
inline constexpr Area kOverDisc{60, 40, 50, 60};

// A button other than the left one captures nothing: with it held, moves off the client
// area (which the button's grab still delivers) are not reported, and moves over it are.
inline Walk noCapture(const char* name, Button button) {
  return {name,
          {at(83, 67), becomes(Shown::Hover), press(button), outside(), stays(Shown::Hover),
           titleBar(), stays(Shown::Hover), at(10, 10), becomes(Shown::Normal), at(83, 67),
           becomes(Shown::Hover), release(button)}};
}

inline const std::vector<Walk>& table() {
  using S = Shown;
  static const std::vector<Walk> walks = {
      {"WhiteCornerThenBackground",
       {at(10, 10), stays(S::Normal), at(33, 17), becomes(S::Hover), at(10, 10),
        becomes(S::Normal)}},
      // Every edge of Image1's 105 x 105 rectangle from both sides, the keyed corners and
      // the 2-pixel strip beside and below the picture; the hidden images take nothing.
      {"EdgesOfImage1",
       {at(10, 10), stays(S::Normal), at(32, 16), becomes(S::Hover), at(31, 100),
        becomes(S::Normal), at(136, 16), becomes(S::Hover), at(137, 60), becomes(S::Normal),
        at(32, 120), becomes(S::Hover), at(60, 121), becomes(S::Normal), at(136, 120),
        becomes(S::Hover), at(60, 15), becomes(S::Normal), at(135, 119), becomes(S::Hover),
        at(137, 121), becomes(S::Normal), at(136, 60), becomes(S::Hover), at(200, 60),
        becomes(S::Normal), at(60, 120), becomes(S::Hover), at(200, 180), becomes(S::Normal)}},
      {"EnterOntoTheDiscCountsAsAMove",
       {outside(), at(83, 67), becomes(S::Hover), outside(), at(10, 10), becomes(S::Normal)}},
      {"LeavingFromTheDiscKeepsHover",
       {at(83, 67), becomes(S::Hover), outside(), stays(S::Hover), titleBar(), stays(S::Hover),
        at(10, 10), becomes(S::Normal)}},
      // The last move decides, whatever the ticks saw in between.
      {"InAndOutBetweenTicks", {at(10, 10), at(83, 67), at(200, 200), stays(S::Normal)}},
      {"LeftDragFromBackgroundOverTheDiscStaysNormal",
       {at(10, 10), press(Button::Left), at(40, 40), at(83, 67), at(100, 80), stays(S::Normal),
        release(Button::Left), at(101, 81), becomes(S::Hover)}},
      {"LeftDragFromTheDiscKeepsHoverUntilAMoveAfterRelease",
       {at(83, 67), becomes(S::Hover), press(Button::Left), outside(), titleBar(), at(10, 10),
        at(200, 200), stays(S::Hover), release(Button::Left), at(12, 12), becomes(S::Normal)}},
      {"LeftReleasedOutsideThenBackgroundBringsNormal",
       {at(83, 67), becomes(S::Hover), press(Button::Left), outside(), release(Button::Left),
        at(200, 200), becomes(S::Normal)}},
      noCapture("RightButtonCapturesNothing", Button::Right),
      noCapture("MiddleButtonCapturesNothing", Button::Middle),
      {"LeavingFromTheDiscOntoAnotherWindowKeepsHover",
       {at(83, 67), becomes(S::Hover), at(200, 200), stays(S::Hover), at(10, 10),
        becomes(S::Normal)},
       {kOverBackground}},
      // With a button held the window is sent every move, also while the pointer is over
      // a window covering it; only the left button's capture claims those.
      {"RightDragOverACoverLeavesHover",
       {at(83, 67), becomes(S::Hover), press(Button::Right), at(200, 200), stays(S::Hover),
        release(Button::Right), at(10, 10), becomes(S::Normal)},
       {kOverBackground}},
      {"MiddleDragOverACoverLeavesNormal",
       {at(10, 10), stays(S::Normal), press(Button::Middle), at(83, 67), stays(S::Normal),
        release(Button::Middle), at(40, 20), becomes(S::Hover)},
       {kOverDisc}},
      {"LeftCaptureHoldsOverACover",
       {at(40, 20), becomes(S::Hover), press(Button::Left), at(200, 200), stays(S::Hover),
        release(Button::Left), at(10, 10), becomes(S::Normal), press(Button::Left), at(83, 67),
        stays(S::Normal), release(Button::Left), at(40, 20), becomes(S::Hover)},
       {kOverBackground, kOverDisc}},
      // Across a cover's edge with the right button held, one move over the form right
      // before one over the cover: the first is the one that counts. (The pause after the
      // press lets a manager's grab of it, openbox's, pass first.)
      {"RightHeldFromBackgroundOntoACover",
       {at(40, 20), becomes(S::Hover), press(Button::Right), stays(S::Hover), at(10, 10),
        at(83, 67), becomes(S::Normal), release(Button::Right), at(40, 20), becomes(S::Hover)},
       {kOverDisc}},
      {"RightHeldFromTheDiscOntoACover",
       {at(10, 10), stays(S::Normal), press(Button::Right), stays(S::Normal), at(83, 67),
        at(200, 200), becomes(S::Hover), release(Button::Right), at(10, 10),
        becomes(S::Normal)},
       {kOverBackground}},
      // 120 wide the window shows a horizontal bar; at its end the content is 17 to the left.
      {"ScrolledImage1IsRoutedWhereItShows",
       {at(10, 200), stays(S::Normal), scrolled(120, 17), stays(S::Normal), at(40, 100),
        becomes(S::Hover), scrollBar(), stays(S::Hover), at(20, 100), becomes(S::Normal),
        at(135, 119), becomes(S::Hover), unscrolled(), at(10, 10), becomes(S::Normal)}},
  };
  return walks;
}

inline const Walk& walkNamed(std::string_view name) {
  for (const Walk& w : table()) {
    if (name == w.name) return w;
  }
  throw std::invalid_argument("no walk " + std::string(name));
}

// The walks a walker can take that may be unable to put another client's windows over the
// client area, or to resize the window.
inline std::vector<Walk> walksFor(bool canCover, bool canResize) {
  std::vector<Walk> some;
  for (const Walk& w : table()) {
    if ((canCover || w.covers.empty()) && (canResize || !w.scrolls())) some.push_back(w);
  }
  return some;
}

// How a suite makes the steps happen on its platform, and reads what Image1 shows.
struct Walker {
  std::function<void(int x, int y)> at;
  std::function<void()> outside;
  std::function<void()> titleBar;
  std::function<void()> scrollBar;
  std::function<void(Button button, bool down)> button;
  // Returns false when the window did not come to that size or scroll position.
  std::function<bool(int width, int dx)> scroll;
  std::function<bool()> unscroll;
  // What shows once the picture has had its bound to switch to `expected`...
  std::function<Shown(Shown expected)> becomes;
  // ...and after several ticks.
  std::function<Shown()> stays;
};

// Takes the walk; a failure names the step it came at.
inline void takeWalk(const Walk& walk, const Walker& walker) {
  int index = 0;
  for (const Step& step : walk.steps) {
    SCOPED_TRACE(std::string(walk.name) + ", step " + std::to_string(index++));
    switch (step.kind) {
      case Step::At: walker.at(step.x, step.y); break;
      case Step::Outside: walker.outside(); break;
      case Step::TitleBar: walker.titleBar(); break;
      case Step::ScrollBar: walker.scrollBar(); break;
      case Step::Press: walker.button(step.button, true); break;
      case Step::Release: walker.button(step.button, false); break;
      case Step::Scroll:
        ASSERT_TRUE(walker.scroll(step.width, step.x)) << "not scrolled by " << step.x;
        break;
      case Step::Unscroll: ASSERT_TRUE(walker.unscroll()) << "not back at its size"; break;
      case Step::Becomes:
        EXPECT_EQ(shownText(walker.becomes(step.shown)), shownText(step.shown));
        break;
      case Step::Stays: EXPECT_EQ(shownText(walker.stays()), shownText(step.shown)); break;
    }
  }
}

// Parameter names for gtest: "<prefix>_<walk>".
inline std::string walkName(std::string_view prefix, const Walk& w) {
  return std::string(prefix) + "_" + w.name;
}

}  // namespace walks
