// The hover walks of every platform, taken by one hover.exe on wine's desktop.
#include <gtest/gtest.h>

#include <thread>

#include "walks.h"
#include "wine_desktop.h"

namespace wine {
namespace {

using walks::Button;
using walks::Shown;
using walks::Walk;

unsigned xButton(Button b) {
  switch (b) {
    case Button::Left: return 1;
    case Button::Middle: return 2;
    case Button::Right: return 3;
  }
  return 0;
}

class Walks : public testing::TestWithParam<Walk> {
 protected:
  static void SetUpTestSuite() {
    if (!Desktop::configured(&why_)) return;
    Desktop& d = Desktop::get();
    program_ = d.run({Desktop::hoverExe().string()}).release();
    const auto line = d.waitWindow("Form1", 60s);
    const auto o = line ? Desktop::pointField(*line, "origin") : std::nullopt;
    if (!o || !xtest::pollUntil([&] { return d.x.pixel(o->x + 83, o->y + 67) == e2e::kRed; })) {
      why_ = "hover.exe did not come up painted under wine";
      return;
    }
    origin_ = *o;
    why_.clear();
  }
  static void TearDownTestSuite() {
    if (program_ == nullptr) return;
    Desktop::get().probe({"close", "Form1"});
    program_->finish();
    delete program_;
    program_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(why_.empty()) << why_;
    ASSERT_TRUE(program_->running()) << "hover.exe has ended";
    // Every walk starts where the program starts: the normal picture, no button held.
    Desktop& d = Desktop::get();
    d.x.movePointer(origin_.x + 10, origin_.y + 10);
    ASSERT_TRUE(xtest::pollUntil([&] { return d.shown(origin_) == Shown::Normal; }));
  }

  static inline Program* program_ = nullptr;
  static inline Point origin_;
  static inline std::string why_ = "not started";
};

TEST_P(Walks, FollowThePointer) {
  Desktop& d = Desktop::get();
  auto move = [&](int cx, int cy) { d.x.movePointer(origin_.x + cx, origin_.y + cy); };
  walks::Walker walker;
  walker.at = move;
  // Over wine's desktop, beside the window: the designed frame ends at x = 477.
  walker.outside = [&] { d.x.movePointer(700, 300); };
  walker.titleBar = [&] { move(100, -10); };
  walker.button = [&](Button b, bool down) {
    if (down) {
      d.x.pressButton(xButton(b));
    } else {
      d.x.releaseButton(xButton(b));
    }
  };
  walker.becomes = [&](Shown expected) {
    xtest::pollUntil([&] { return d.shown(origin_) == expected; });
    return d.shown(origin_);
  };
  walker.stays = [&] {
    std::this_thread::sleep_for(500ms);  // ten ticks
    return d.shown(origin_);
  };
  walks::takeWalk(GetParam(), walker);
}

// Another client's window over the client area would be a window of the X server, which
// wine does not know of; the window's size is not changed from outside here.
INSTANTIATE_TEST_SUITE_P(Wine, Walks,
                         testing::ValuesIn(walks::walksFor(/*canCover=*/false,
                                                           /*canResize=*/false)),
                         [](const testing::TestParamInfo<Walk>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace wine
