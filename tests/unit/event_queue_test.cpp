// The backends' event queue: which pointer moves fold into the one queued before them, and
// which must arrive as they came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_queue.h"

namespace {

using Kind = tk::Event::Kind;

// Moves differ only in window, x and held buttons; y stays 0, so a result is identified by its x.
tk::Event move(tk::WindowId window, int x, tk::ShiftState shift = 0) {
  tk::Event e;
  e.kind = Kind::PointerMove;
  e.window = window;
  e.pos = {x, 0};
  e.shift = shift;
  return e;
}

tk::Event press(tk::WindowId window, int x) {
  tk::Event e;
  e.kind = Kind::ButtonDown;
  e.window = window;
  e.button = tk::MouseButton::Left;
  e.pos = {x, 0};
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
  // The held state is printed as its number, and left out when it is 0. With the left button down,
  // a move to 3 in window 1 reads "move 1 @3 +8".
  std::string held = e.shift != 0 ? " +" + std::to_string(e.shift) : "";
  switch (e.kind) {
    case Kind::PointerMove:
      return "move " + std::to_string(e.window) + " @" + std::to_string(e.pos.x) + held;
    case Kind::ButtonDown: return "press " + std::to_string(e.window) + " @" + std::to_string(e.pos.x);
    case Kind::Expose: return "expose " + std::to_string(e.window);
    default: return "other";
  }
}

// One scenario: the events in the order they are pushed, and the descriptions of those that should
// come out, in order.
struct Case {
  const char* name;
  std::vector<tk::Event> pushed;
  std::vector<std::string> taken;
};

TEST(EventQueue, FoldsOnlyARunOfMovesInOneWindowWithTheSameButtonsHeld) {
  // In the case with a button held, the moves to 2 and 3 share a state and fold into 3, while
  // those to 1 and 4 stay apart because the state changes on either side. Folding across that
  // change would lose where the button went down or up.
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
      {"nor does a move fold across anything else",
       {move(1, 1), expose(1), move(1, 2)},
       {"move 1 @1", "expose 1", "move 1 @2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh queue for each case, so that its first move has nothing earlier to fold into.
    tk::EventQueue queue;
    for (const tk::Event& e : c.pushed) queue.push(e);
    std::vector<std::string> taken;
    // pop() fills e and returns false once nothing is left, which ends the loop. All events are
    // pushed before the first is taken, so each run has had its chance to fold.
    for (tk::Event e; queue.pop(e);) taken.push_back(describe(e));
    EXPECT_EQ(taken, c.taken);
    EXPECT_TRUE(queue.empty());
  }
}

}  // namespace
