/*
 * Checks which pointer input over a window becomes an event and which is dropped. PointerRules
 * remembers the presses it reported, and that memory decides whether later moves outside the
 * client, releases and leaves are reported. Each call returns an optional event, empty when there
 * is nothing to report, so the order of calls within a test matters.
 */
#include "toolkit/wayland/pointer_rules.h"

#include <gtest/gtest.h>

namespace {

using tk::Event;
using tk::MouseButton;
using tk::Point;
using tk::wayland::PointerRules;

constexpr tk::WindowId kWindow = 2;

TEST(PointerRules, OutsideTheClientOnlyALeftPressThatBeganInsideIsReported) {
  struct Case {
    MouseButton held;  // pressed inside the client, then the pointer goes outside
    bool reported;
  };
  for (const Case& c : {Case{MouseButton::None, false}, Case{MouseButton::Left, true},
                        Case{MouseButton::Right, false}, Case{MouseButton::Middle, false}}) {
    // Fresh rules for each case, so that a button held in one does not carry over into the next.
    PointerRules rules;
    if (c.held != MouseButton::None) {
      ASSERT_TRUE(rules.button(kWindow, c.held, true, Point{10, 10}, true));
    }
    const auto outside = rules.move(kWindow, Point{600, -20}, false);
    EXPECT_EQ(outside.has_value(), c.reported) << static_cast<int>(c.held);
    const auto inside = rules.move(kWindow, Point{50, 50}, true);
    ASSERT_TRUE(inside) << "a move over the client is always reported";
    EXPECT_EQ(inside->kind, Event::Kind::PointerMove);
    EXPECT_EQ(inside->pos, (Point{50, 50}));
  }
}

TEST(PointerRules, PressesOnTheFrameAreTheFramesAndReleasesEndWhatTheirPressBegan) {
  PointerRules rules;
  EXPECT_FALSE(rules.button(kWindow, MouseButton::Left, true, Point{5, -10}, false))
      << "a press on the title bar moves the window";
  // The release is over the client, yet it is dropped: what counts is where the press began, not
  // where the release lands.
  EXPECT_FALSE(rules.button(kWindow, MouseButton::Left, false, Point{5, 5}, true))
      << "its release was never the layer's";
  EXPECT_FALSE(rules.move(kWindow, Point{5, -10}, false));

  const auto down = rules.button(kWindow, MouseButton::Left, true, Point{40, 40}, true);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->kind, Event::Kind::ButtonDown);
  // The shift state is the one after the change: the left bit is already set in the ButtonDown and
  // already cleared in the ButtonUp below.
  EXPECT_EQ(down->shift & tk::ssLeft, tk::ssLeft);
  const auto up = rules.button(kWindow, MouseButton::Left, false, Point{900, 900}, false);
  ASSERT_TRUE(up) << "released outside, the capture still ends";
  EXPECT_EQ(up->kind, Event::Kind::ButtonUp);
  EXPECT_EQ(up->shift & tk::ssLeft, 0U);
  // The same position would have been reported before the release, while the left button was held.
  EXPECT_FALSE(rules.move(kWindow, Point{900, 900}, false));
}

TEST(PointerRules, LeavingReportsNothingUnlessAHeldButtonWasTakenAway) {
  PointerRules rules;
  EXPECT_FALSE(rules.leave(kWindow)) << "the hover flag stays as it was";
  ASSERT_TRUE(rules.button(kWindow, MouseButton::Left, true, Point{40, 40}, true));
  const auto lost = rules.leave(kWindow);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->kind, Event::Kind::PointerGrabLost);
  // Losing the grab forgot the press, so a late release has nothing to end and no ButtonUp follows
  // PointerGrabLost.
  EXPECT_FALSE(rules.button(kWindow, MouseButton::Left, false, Point{40, 40}, true));
}

TEST(PointerRules, EvdevCodesNameTheThreeButtons) {
  EXPECT_EQ(tk::wayland::mouseButtonOf(0x110), MouseButton::Left);
  EXPECT_EQ(tk::wayland::mouseButtonOf(0x111), MouseButton::Right);
  EXPECT_EQ(tk::wayland::mouseButtonOf(0x112), MouseButton::Middle);
  // A code past the three known buttons gives None instead of being taken for one of them.
  EXPECT_EQ(tk::wayland::mouseButtonOf(0x113), MouseButton::None);
}

}  // namespace
