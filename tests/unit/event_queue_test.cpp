// The backends' event queue: which pointer moves fold into the one queued before them, and
// which must arrive as they came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/seam/event_queue.h"

namespace {

using Kind = tk::Event::Kind;

// Moves differ in x alone, which lets the expected texts tell which position survived folding.
// overWindow keeps its default, which describe prints as a plain move.
tk::Event move(tk::WindowId window, int x, tk::ShiftState shift = 0) {
  tk::Event e;
  e.kind = Kind::PointerMove;
  e.window = window;
  e.pos = {x, 0};
  e.shift = shift;
  return e;
}

// A move the window is sent while the pointer is over a window that covers it.
tk::Event moveElsewhere(tk::WindowId window, int x, tk::ShiftState shift) {
  tk::Event e = move(window, x, shift);
  e.overWindow = false;
  return e;
}

tk::Event press(tk::WindowId window, int x) {
  tk::Event e;
  e.kind = Kind::ButtonDown;
  e.window = window;
  e.button = tk::MouseButton::Left;
  e.pos = {x, 0};
  // The press already counts its own button as held, as the moves after it do.
  e.shift = tk::ssLeft;
  return e;
}

tk::Event expose(tk::WindowId window) {
  tk::Event e;
  e.kind = Kind::Expose;
  e.window = window;
  e.area = {0, 0, 10, 10};
  return e;
}

// "move 1 @3" for a move in window 1 to x = 3, "press 1 @3", "expose 1"; a move's held
// buttons and modifiers follow as "+8".
std::string describe(const tk::Event& e) {
  // The held state is printed as its number: 8 for ssLeft, 16 for ssRight and 32 for ssMiddle in
  // the cases below.
  std::string held = e.shift != 0 ? " +" + std::to_string(e.shift) : "";
  switch (e.kind) {
    case Kind::PointerMove:
      return "move " + std::to_string(e.window) + " @" + std::to_string(e.pos.x) + held +
             (e.overWindow ? "" : " elsewhere");
    // A press leaves out its held buttons, so a wrong shift on one would not show in these texts.
    case Kind::ButtonDown: return "press " + std::to_string(e.window) + " @" + std::to_string(e.pos.x);
    case Kind::Expose: return "expose " + std::to_string(e.window);
    default: return "other";
  }
}

struct Case {
  const char* name;
  std::vector<tk::Event> pushed;
  std::vector<std::string> taken;
};

TEST(EventQueue, FoldsOnlyARunOfMovesInOneWindowWithTheSameButtonsHeldAndPointerPlace) {
  // Two moves fold when they are adjacent in the queue and agree in window, held buttons and
  // overWindow; the later position then wins. For 1, 2, press, 3, 4 the result is 2, press, 4: the
  // press parts the two runs, so the pointer still reaches x = 2 before the button goes down
  // there.
  const Case cases[] = {
      {"a run in one window is worth its last position",
       {move(1, 1), move(1, 2), move(1, 3)},
       {"move 1 @3"}},
      {"moves in another window keep their own",
       {move(1, 1), move(2, 2)},
       {"move 1 @1", "move 2 @2"}},
      {"only the move queued last is folded into",
       {move(1, 1), move(2, 2), move(1, 3)},
       {"move 1 @1", "move 2 @2", "move 1 @3"}},
      {"a move with a button held is not one without",
       {move(1, 1), move(1, 2, tk::ssLeft), move(1, 3, tk::ssLeft), move(1, 4)},
       {"move 1 @1", "move 1 @3 +8", "move 1 @4"}},
      {"a drag folds like any run",
       {move(1, 1, tk::ssLeft), move(1, 2, tk::ssLeft)},
       {"move 1 @2 +8"}},
      {"a press between moves keeps the move before it, where the press lands",
       {move(1, 1), move(1, 2), press(1, 2), move(1, 3, tk::ssLeft), move(1, 4, tk::ssLeft)},
       {"move 1 @2", "press 1 @2", "move 1 @4 +8"}},
      {"a move over the window is not one over a window covering it, either way",
       {move(1, 1, tk::ssRight), moveElsewhere(1, 2, tk::ssRight), move(1, 3, tk::ssRight)},
       {"move 1 @1 +16", "move 1 @2 +16 elsewhere", "move 1 @3 +16"}},
      {"moves over a covering window fold among themselves",
       {moveElsewhere(1, 1, tk::ssMiddle), moveElsewhere(1, 2, tk::ssMiddle)},
       {"move 1 @2 +32 elsewhere"}},
      {"nor does a move fold across anything else",
       {move(1, 1), expose(1), move(1, 2)},
       {"move 1 @1", "expose 1", "move 1 @2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tk::EventQueue queue;
    // Everything is pushed before the first pop, because a move can fold only into one that is
    // still queued.
    for (const tk::Event& e : c.pushed) queue.push(e);
    std::vector<std::string> taken;
    // pop returns false once nothing is left, which ends the loop; until then it overwrites e with
    // the next event in order.
    for (tk::Event e; queue.pop(e);) taken.push_back(describe(e));
    EXPECT_EQ(taken, c.taken);
    EXPECT_TRUE(queue.empty());
  }
}

}  // namespace
