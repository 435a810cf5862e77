// Hover switching through the layer: pointer routing, capture, ticks and repaints, with the
// in-memory backend standing in for the window system.
#include <gtest/gtest.h>

#include "layer_fixture.h"
#include "toolkit/color.h"
#include "toolkit/seam/errors.h"
#include "ui/Unit1.h"
#include "walks.h"

#include <new>
#include <optional>
#include <stdexcept>

namespace {

using testing_backend::LayerTest;
using tk::MouseButton;

class Hover : public LayerTest {
 protected:
  // The form must exist and be shown before its window handle is taken. The closing pump handles
  // the first paint, so tests that count repaints start from a settled screen.
  void SetUp() override {
    LayerTest::SetUp();
    tk::Application->CreateForm(Form1);
    Form1->show(tk::ShowState::Normal);
    window = Form1->handle();
    // The form has a single timer, so the first entry is the one that drives the switching.
    timer = backend->timers.begin()->first;
    pump();
  }
  void TearDown() override {
    LayerTest::TearDown();
    Form1 = nullptr;
  }

  // Posts a move and handles it at once. Tests that need several events waiting together post to
  // the backend directly.
  void move(int x, int y) {
    backend->postMove(window, x, y);
    pump();
  }
  void tick() {
    backend->postTick(timer);
    pump();
  }
  // Two flags drive the switching. Image1's Tag follows the pointer as moves arrive; Image2's Tag
  // says which picture was last chosen and changes on a tick.
  [[nodiscard]] int hoverFlag() const { return Form1->Image1->Tag; }
  [[nodiscard]] int shownFlag() const { return Form1->Image2->Tag; }
  // Compares pixel stores, not pixels: Image1 shares Image2's store once the hover picture has
  // been assigned to it. The casts are repeated on each call because a switch can replace the
  // graphic objects.
  [[nodiscard]] bool showsHover() const {
    auto* shown = dynamic_cast<tk::TBitmap*>(Form1->Image1->Picture().graphic());
    auto* hover = dynamic_cast<tk::TBitmap*>(Form1->Image2->Picture().graphic());
    return shown->sharesStoreWith(*hover);
  }
  [[nodiscard]] tk::Rgb screen(int x, int y) const {
    return backend->record(window).screen.at(x, y);
  }

  tk::WindowId window = 0;
  tk::TimerId timer = 0;
};

TEST_F(Hover, FollowsTheFourStatesOfTheTable) {
  EXPECT_EQ(hoverFlag(), 0);
  EXPECT_EQ(shownFlag(), 0);
  // The pairs in these notes are the hover flag, then the shown flag. A tick acts only when they
  // differ: it brings the second in line with the first and assigns the matching picture.
  tick();  // 0,0: nothing
  EXPECT_EQ(shownFlag(), 0);

  move(83, 67);  // 1,0
  EXPECT_EQ(hoverFlag(), 1);
  EXPECT_EQ(shownFlag(), 0);
  EXPECT_FALSE(showsHover());
  tick();
  EXPECT_EQ(shownFlag(), 1);
  EXPECT_TRUE(showsHover());
  tick();  // 1,1: nothing
  EXPECT_TRUE(showsHover());

  move(10, 200);  // 0,1
  EXPECT_EQ(hoverFlag(), 0);
  // Leaving the image changes only the hover flag; the hover picture stays up until the next tick.
  EXPECT_TRUE(showsHover());
  tick();
  EXPECT_EQ(shownFlag(), 0);
  EXPECT_FALSE(showsHover());
  // Image1 shares the normal picture's store with Image3 after switching back.
  auto* shown = dynamic_cast<tk::TBitmap*>(Form1->Image1->Picture().graphic());
  EXPECT_TRUE(shown->sharesStoreWith(*dynamic_cast<tk::TBitmap*>(Form1->Image3->Picture().graphic())));
}

TEST_F(Hover, PaintsTheSwitchedPictureOverTheBackground) {
  const tk::Rgb face = tk::clBtnFace.toRgb();
  EXPECT_EQ(screen(83, 67), tk::makeRgb(255, 0, 0));
  // Screen (43, 67) is pixel (11, 51) of the picture, since Image1 starts at (32, 16). The normal
  // picture is darker there than the hover one, 177 against 234, which tells the two apart on the
  // screen.
  EXPECT_EQ(screen(83 - 40, 67), tk::makeRgb(177, 0, 0));
  EXPECT_EQ(screen(32, 16), face);       // a white corner of the picture is keyed out
  // The picture covers x = 32 to 134, but the control reaches to 136.
  EXPECT_EQ(screen(135, 60), face);      // the 2-pixel strip beside the picture
  EXPECT_EQ(screen(5, 5), face);
  EXPECT_EQ(screen(200, 200), face);     // hidden images are not drawn
  move(83, 67);
  tick();
  EXPECT_EQ(screen(83 - 40, 67), tk::makeRgb(234, 0, 0));
  EXPECT_EQ(screen(32 + 1, 67), tk::makeRgb(173, 0, 0));
  EXPECT_EQ(screen(32, 16), face);
  // Only Image1's rectangle was repainted by the switch.
  EXPECT_EQ(backend->record(window).puts.back(), tk::Rect::fromSize(32, 16, 105, 105));
}

TEST_F(Hover, AMoveInAndOutBetweenTicksLeavesNoTrace) {
  int puts = backend->putCount;
  move(83, 67);
  move(200, 200);
  // By the time of the tick both flags are 0 again, so there is nothing to switch or repaint.
  tick();
  EXPECT_EQ(shownFlag(), 0);
  EXPECT_FALSE(showsHover());
  EXPECT_EQ(backend->putCount, puts);
}

TEST_F(Hover, RepeatedMovesAndTicksRepaintNothing) {
  move(83, 67);
  tick();
  int puts = backend->putCount;
  // The points run from (40, 30) to (59, 49), all within Image1, so both flags stay at 1.
  for (int i = 0; i < 20; ++i) {
    move(40 + i, 30 + i);
    tick();
  }
  EXPECT_EQ(backend->putCount, puts);
  EXPECT_TRUE(Form1->invalidArea().empty());
}

TEST_F(Hover, MovesOutsideTheClientAreaAreNotReported) {
  move(83, 67);
  // These points lie outside the 285 x 289 window. Had one been passed to the form, it would have
  // cleared the flag as a move over the background does.
  for (auto [x, y] : {std::pair{-5, 40}, {400, 40}, {40, -12}, {40, 400}}) {
    move(x, y);
    EXPECT_EQ(hoverFlag(), 1) << x << "," << y;
  }
  move(10, 10);
  for (auto [x, y] : {std::pair{-1, 60}, {60, -1}}) {
    move(x, y);
    EXPECT_EQ(hoverFlag(), 0) << x << "," << y;
  }
}

// The walks of every platform, with the layer's own pumping: events are posted as a backend
// would read them, and the loop runs only where the walk looks at the picture, so that the
// moves between two looks reach the queue together, as one read would bring them.
class Walks : public Hover, public testing::WithParamInterface<walks::Walk> {
 protected:
  void SetUp() override {
    Hover::SetUp();
    designed = backend->record(window).client;
  }

  [[nodiscard]] bool overForm() const {
    if (pointerOff) return false;
    for (const walks::Area& c : GetParam().covers)
      if (c.contains(pointer.x + scrolledBy, pointer.y)) return false;
    return true;
  }
  // Without a grab no backend reports what happens off the window.
  void moveTo(tk::Point p, bool off) {
    pointer = p;
    pointerOff = off;
    if (overForm() || held != 0) backend->postMove(window, p.x, p.y, held, overForm());
  }
  void button(walks::Button which, bool down) {
    const MouseButton b = which == walks::Button::Left     ? MouseButton::Left
                          : which == walks::Button::Right ? MouseButton::Right
                                                           : MouseButton::Middle;
    const tk::ShiftState flag = tk::shiftFlagOf(b);
    if (down && !overForm() && held == 0) return;  // pressed on another window
    if (!down && (held & flag) == 0) return;
    // The buttons held after the event, as the backends report them.
    held = down ? held | flag : held & ~flag;
    backend->postButton(window, b, down, pointer.x, pointer.y, held, overForm());
  }
  [[nodiscard]] walks::Shown picture() const {
    return showsHover() ? walks::Shown::Hover : walks::Shown::Normal;
  }
  bool scroll(int width, int dx) {
    backend->postResize(window, width, designed.height);
    pump();
    const tk::Rect bar = Form1->horzScrollBar().area();
    backend->postButton(window, MouseButton::Left, true, bar.left + 20, bar.top + 5);
    backend->postMove(window, bar.right + 50, bar.top + 5, tk::ssLeft);
    backend->postButton(window, MouseButton::Left, false, bar.right + 50, bar.top + 5,
                        tk::ssLeft);
    pump();
    scrolledBy = dx;
    return Form1->horzScrollBar().position() == dx && !Form1->vertScrollBar().visible();
  }
  bool unscroll() {
    backend->postResize(window, designed.width, designed.height);
    pump();
    scrolledBy = 0;
    return !Form1->horzScrollBar().visible();
  }

  tk::Size designed;
  tk::Point pointer;
  bool pointerOff = false;
  tk::ShiftState held = 0;
  int scrolledBy = 0;
};

TEST_P(Walks, FollowThePointer) {
  walks::takeWalk(
      GetParam(),
      {.at = [&](int x, int y) { moveTo({x - scrolledBy, y}, false); },
       .outside = [&] { moveTo({backend->record(window).client.width + 100, 100}, true); },
       .titleBar = [&] { moveTo({100, -10}, true); },
       // The bars are the layer's own, inside the window: the backend reports the move.
       .scrollBar =
           [&] {
             const tk::Rect bar = Form1->horzScrollBar().area();
             moveTo({bar.left + 40, bar.top + 5}, false);
           },
       .button = [&](walks::Button b, bool down) { button(b, down); },
       .scroll = [&](int width, int dx) { return scroll(width, dx); },
       .unscroll = [&] { return unscroll(); },
       .becomes =
           [&](walks::Shown) {
             pump();
             tick();
             return picture();
           },
       .stays =
           [&] {
             pump();
             for (int i = 0; i < 6; ++i) tick();
             return picture();
           }});
}

INSTANTIATE_TEST_SUITE_P(Memory, Walks, testing::ValuesIn(walks::table()),
                         [](const testing::TestParamInfo<walks::Walk>& p) {
                           return std::string(p.param.name);
                         });

// During a button's grab the backend still reports moves and presses made while the
// pointer is over another window; only the left button's capture takes them.
TEST_F(Hover, WhatAGrabBringsFromOverAnotherWindowGoesOnlyToTheCapture) {
  // Builds an event that has a position inside the window but is marked as made over another one,
  // which the backend's ordinary helpers are not asked for here.
  auto post = [&](tk::Event::Kind kind, int x, int y, tk::ShiftState shift) {
    tk::Event e;
    e.kind = kind;
    e.window = window;
    e.button = kind == tk::Event::Kind::ButtonDown ? MouseButton::Left : MouseButton::None;
    e.pos = {x, y};
    e.shift = shift;
    e.overWindow = false;
    backend->post(e);
    pump();
  };
  move(83, 67);
  // By position alone this would go to the form and clear the flag, so an unchanged 1 shows that
  // the move was dropped.
  post(tk::Event::Kind::PointerMove, 10, 10, tk::ssRight);
  EXPECT_EQ(hoverFlag(), 1) << "a move over a window covering the background";
  move(10, 10);
  post(tk::Event::Kind::PointerMove, 83, 67, tk::ssMiddle);
  EXPECT_EQ(hoverFlag(), 0) << "a move over a window covering the disc";

  post(tk::Event::Kind::ButtonDown, 83, 67, tk::ssRight | tk::ssLeft);
  EXPECT_EQ(Form1->captureControl(), nullptr) << "a press over another window";
  EXPECT_FALSE(Form1->capturedBySelf());

  // An ordinary press in the window starts the capture; only then does a move marked as elsewhere
  // reach Image1.
  backend->postButton(window, MouseButton::Left, true, 83, 67);
  post(tk::Event::Kind::PointerMove, 10, 10, tk::ssLeft);
  EXPECT_EQ(hoverFlag(), 1) << "the capture takes moves from anywhere";
}

TEST_F(Hover, LosingTheGrabCancelsTheCapture) {
  backend->postButton(window, MouseButton::Left, true, 83, 67);
  pump();
  tk::Event lost;
  lost.kind = tk::Event::Kind::PointerGrabLost;
  lost.window = window;
  backend->post(lost);
  // No release was posted. If the capture had survived, this move would still go to Image1 and the
  // flag would stay 1.
  move(10, 10);
  EXPECT_EQ(hoverFlag(), 0);
}

TEST_F(Hover, RoutingUsesTheScrolledPlace) {
  // Each bar takes 17 pixels, leaving 100 - 17 = 83 by 90 - 17 = 73.
  backend->postResize(window, 100, 90);  // both bars: 83 x 73 of client left
  pump();
  ASSERT_TRUE(Form1->horzScrollBar().visible());
  ASSERT_TRUE(Form1->vertScrollBar().visible());
  EXPECT_EQ(Form1->clientRect(), (tk::Rect{0, 0, 83, 73}));
  move(31, 30);
  EXPECT_EQ(hoverFlag(), 0);
  // Drag the horizontal thumb to the far end: the range is 137, the page 83.
  const tk::Rect bar = Form1->horzScrollBar().area();
  backend->postButton(window, MouseButton::Left, true, bar.left + 20, bar.top + 5);
  // Dragged 50 pixels past the bar's end, so the position must stop at its maximum, the range less
  // the page: 137 - 83 = 54.
  backend->postMove(window, bar.right + 50, bar.top + 5);
  backend->postButton(window, MouseButton::Left, false, bar.right + 50, bar.top + 5);
  pump();
  EXPECT_EQ(Form1->horzScrollBar().position(), 137 - 83);
  EXPECT_EQ(Form1->screenRect(*Form1->Image1).left, 32 - 54);
  EXPECT_EQ(hoverFlag(), 0) << "a drag of the thumb is not a move over the client area";
  // Image1 now starts at 32 - 54 = -22, so the window's left edge falls on it.
  move(0, 30);  // over what is now Image1's left part
  EXPECT_EQ(hoverFlag(), 1);
  move(82, 72);  // the image's right edge is at 137 - 54 = 83: still inside
  EXPECT_EQ(hoverFlag(), 1);
  move(90, 30);  // over the vertical bar: not reported
  EXPECT_EQ(hoverFlag(), 1);
  move(40, 80);  // over the horizontal bar
  EXPECT_EQ(hoverFlag(), 1);
  tick();
  // The disc's centre was at x = 83 and has moved left by the scrolled 54 pixels, to 29.
  EXPECT_EQ(screen(83 - 54, 67), tk::makeRgb(255, 0, 0));

  // Growing the window brings the position back and the image with it.
  backend->postResize(window, 120, 200);
  pump();
  EXPECT_FALSE(Form1->vertScrollBar().visible());
  EXPECT_TRUE(Form1->horzScrollBar().visible());
  EXPECT_EQ(Form1->horzScrollBar().position(), 137 - 120);
  EXPECT_EQ(Form1->screenRect(*Form1->Image1).left, 32 - 17);
  backend->postResize(window, 285, 289);
  pump();
  EXPECT_FALSE(Form1->horzScrollBar().visible());
  EXPECT_EQ(Form1->screenRect(*Form1->Image1), tk::Rect::fromSize(32, 16, 105, 105));
  EXPECT_EQ(screen(83, 67), tk::makeRgb(255, 0, 0));
}

TEST_F(Hover, ScrollBarsAppearAtTheirThresholds) {
  struct Case { int w, h; bool horz, vert; };
  // The content needs 137 x 121 and a bar takes 17. At 136 x 138 the horizontal bar leaves 138 -
  // 17 = 121, which just fits; at 136 x 137 it leaves 120 and the vertical bar follows. In the
  // same way a width of 154 leaves 137 beside a vertical bar, and 153 does not.
  const Case cases[] = {
      {137, 121, false, false}, {136, 121, true, true},  // one bar's room brings in the other
      {136, 200, true, false},  {136, 138, true, false}, {136, 137, true, true},
      {300, 120, false, true},  {154, 120, false, true}, {153, 120, true, true},
  };
  for (const auto& c : cases) {
    backend->postResize(window, c.w, c.h);
    pump();
    EXPECT_EQ(Form1->horzScrollBar().visible(), c.horz) << c.w << "x" << c.h;
    EXPECT_EQ(Form1->vertScrollBar().visible(), c.vert) << c.w << "x" << c.h;
  }
}

// A bitmap whose next few clones fail as if resources had run out, after which it clones like any
// other. The count belongs to the test and is reached through a pointer, so it must outlive the
// graphic, and clone() can lower it although it is const.
class FailingGraphic : public tk::TBitmap {
 public:
  explicit FailingGraphic(const tk::TBitmap& source, int* failures) : tk::TBitmap(source), failures_(failures) {}
  [[nodiscard]] std::unique_ptr<tk::TGraphic> clone() const override {
    if (*failures_ > 0) {
      --*failures_;
      throw tk::EOutOfResources("Out of system resources");
    }
    return tk::TBitmap::clone();
  }

 private:
  int* failures_;
};

TEST_F(Hover, AFailedSwitchIsReportedAndRetriedOnlyAfterTheFlagGoesBackAndForth) {
  int failures = 1;
  auto* hover = dynamic_cast<tk::TBitmap*>(Form1->Image2->Picture().graphic());
  // The switch clones Image2's graphic when assigning it to Image1, so that is where the failure
  // is planted.
  Form1->Image2->Picture().setGraphic(std::make_unique<FailingGraphic>(*hover, &failures));

  move(83, 67);
  tick();
  ASSERT_EQ(backend->boxes.size(), 1U);
  EXPECT_EQ(backend->boxes[0].title, tk::Application->Title);
  EXPECT_EQ(backend->boxes[0].text, "Out of system resources.");
  EXPECT_EQ(backend->boxes[0].owner, window);
  // The shown flag has moved on although the picture was not assigned. Both flags are now 1, which
  // is why the next ticks do nothing and no second box appears.
  EXPECT_EQ(shownFlag(), 1);
  EXPECT_FALSE(showsHover());
  tick();
  tick();
  EXPECT_FALSE(showsHover()) << "retried without a change of the hover flag";
  EXPECT_EQ(backend->boxes.size(), 1U);

  move(10, 10);
  tick();  // shown flag back to 0, normal picture assigned again
  EXPECT_EQ(shownFlag(), 0);
  // Going out and back in makes the flags differ again; the count of failures is used up, so this
  // time the switch succeeds.
  move(83, 67);
  tick();
  EXPECT_TRUE(showsHover());
  EXPECT_EQ(backend->boxes.size(), 1U);
}

// A tick is taken before what waits to be painted; when it fails, the box that reports it
// must not keep that area unpainted for as long as it is up.
TEST_F(Hover, WhatWasDueWhenAHandlerFailedIsPaintedUnderItsBox) {
  int failures = 1;
  auto* hover = dynamic_cast<tk::TBitmap*>(Form1->Image2->Picture().graphic());
  Form1->Image2->Picture().setGraphic(std::make_unique<FailingGraphic>(*hover, &failures));
  move(83, 67);
  // The area starts at 150 and so does not touch Image1, which ends at 137 and 121. A put of
  // exactly this rectangle can only come from the expose.
  tk::Event expose;
  expose.kind = tk::Event::Kind::Expose;
  expose.window = window;
  expose.area = tk::Rect::fromSize(150, 150, 100, 100);
  backend->post(expose);
  backend->postTick(timer);
  // Left unset unless a box comes up, which keeps "no box" apart from "a box with nothing left to
  // paint".
  std::optional<tk::Rect> invalidUnderBox;
  backend->onBox = [&](const tk::BoxRequest&) { invalidUnderBox = Form1->invalidArea(); };
  pump();
  ASSERT_EQ(backend->boxes.size(), 1U);
  ASSERT_TRUE(invalidUnderBox);
  EXPECT_TRUE(invalidUnderBox->empty());
  EXPECT_EQ(backend->record(window).puts.back(), expose.area);
}

TEST_F(Hover, AnErrorInAHandlerCancelsTheCaptureAndTheLoopGoesOn) {
  backend->postButton(window, MouseButton::Left, true, 83, 67);
  pump();
  ASSERT_EQ(Form1->captureControl(), Form1->Image1);
  // The handler is replaced three times, once for each way an error is reported: not at all, as a
  // foreign exception with no owner window, and as a lack of memory under the application's title.
  Form1->Image1->OnMouseMove = [](tk::TObject*, tk::TShiftState, int, int) {
    throw tk::EAbort("quiet");
  };
  // The capture was still held when this handler threw; it must be dropped even though no release
  // has arrived.
  move(84, 67);
  EXPECT_EQ(Form1->captureControl(), nullptr);
  EXPECT_TRUE(backend->boxes.empty()) << "the silent kind shows nothing";
  Form1->Image1->OnMouseMove = [](tk::TObject*, tk::TShiftState, int, int) {
    throw std::runtime_error("foreign");
  };
  move(85, 67);
  ASSERT_EQ(backend->boxes.size(), 1U);
  EXPECT_EQ(backend->boxes[0].title, "Application Error");
  EXPECT_EQ(backend->boxes[0].text.rfind("Exception std::runtime_error in module ", 0), 0U);
  EXPECT_EQ(backend->boxes[0].owner, 0U);
  Form1->Image1->OnMouseMove = [](tk::TObject*, tk::TShiftState, int, int) {
    throw std::bad_alloc();
  };
  move(86, 67);
  ASSERT_EQ(backend->boxes.size(), 2U);
  EXPECT_EQ(backend->boxes[1].title, tk::Application->Title);
  EXPECT_EQ(backend->boxes[1].text, "Out of memory.");
  move(10, 10);
  EXPECT_EQ(hoverFlag(), 0);
}

TEST_F(Hover, WhatAFailedPaintLeftIsPaintedNextTime) {
  tk::Event expose;
  expose.kind = tk::Event::Kind::Expose;
  expose.window = window;
  expose.area = tk::Rect::fromSize(0, 0, 285, 289);
  const int puts = backend->putCount;
  int refusals = 2;  // the paint, and the one tried again while its box is up
  // Throws in place of the put, so the area must stay invalid until a later put succeeds.
  backend->onPut = [&] {
    if (refusals > 0) {
      --refusals;
      throw tk::EOutOfResources("Out of system resources");
    }
  };
  backend->post(expose);
  pump();  // the paint fails and is reported, once
  ASSERT_EQ(backend->boxes.size(), 1U);
  EXPECT_EQ(refusals, 0);
  EXPECT_FALSE(Form1->invalidArea().empty());
  EXPECT_EQ(backend->putCount, puts);  // the refused put is not counted
  // No event is posted before this pump: the area still marked invalid is enough to bring on the
  // paint.
  pump();  // and the next one paints it all
  EXPECT_TRUE(Form1->invalidArea().empty());
  tk::Rect painted;
  const std::vector<tk::Rect>& bands = backend->record(window).puts;
  // A paint may go out in several bands, so their union is compared. Starting at the old count
  // skips those from before the failure, and the refused puts added none.
  for (auto it = bands.begin() + puts; it != bands.end(); ++it) painted = painted.united(*it);
  EXPECT_EQ(painted, expose.area);
}

TEST_F(Hover, ClosingTheMainFormEndsTheLoop) {
  tk::Event close;
  close.kind = tk::Event::Kind::CloseRequest;
  close.window = window;
  backend->post(close);
  // Run() returns once the close request has been handled, and by then the form's timer and window
  // are gone.
  tk::Application->Run();
  EXPECT_TRUE(tk::Application->terminated());
  EXPECT_EQ(tk::Application->exitCode(), 0);
  EXPECT_TRUE(backend->timers.empty());
  EXPECT_TRUE(backend->windows.empty());
  // The form was destroyed when the loop ended, so the global is cleared before the fixture's own
  // clean-up.
  Form1 = nullptr;
}

}  // namespace
