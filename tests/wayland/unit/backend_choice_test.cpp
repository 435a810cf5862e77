/*
 * Checks how the program settles on a window system, in two stages that need no display server.
 * The first turns the value of an environment variable into an ordered list of backends, or an
 * error for a value it doesn't accept. The second walks such a list, calling a factory for a
 * backend until one succeeds. There, lambdas play the factory and the fall-back report, and leave
 * their traces in locals that are compared with a table of cases.
 */
#include "toolkit/posix/backend_choice.h"

#include <gtest/gtest.h>

#include "toolkit/seam/errors.h"

namespace {

using tk::posix::BackendKind;

TEST(BackendChoice, WaylandFirstUnlessTheVariableForcesOne) {
  struct Case {
    const char* value;
    std::vector<BackendKind> order;
  };
  // Null stands for an unset variable and gives the same order as an empty value. A named backend
  // is the whole list, so nothing is left to fall back to.
  const Case cases[] = {
      {nullptr, {BackendKind::Wayland, BackendKind::X11}},
      {"", {BackendKind::Wayland, BackendKind::X11}},
      {"wayland", {BackendKind::Wayland}},
      {"x11", {BackendKind::X11}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tk::posix::backendOrder("HOVER_BACKEND", c.value), c.order)
        << (c.value ? c.value : "(unset)");
  }
  // Matching is exact: upper case, a comma-separated list and a leading space are all refused.
  for (const char* bad : {"X11", "gtk", "wayland,x11", " x11"}) {
    try {
      tk::posix::backendOrder("HOVER_BACKEND", bad);
      // Reached only if the call above returned without throwing.
      ADD_FAILURE() << bad;
    } catch (const tk::EWindowSystemError& e) {
      EXPECT_EQ(e.message(), std::string("HOVER_BACKEND is \"") + bad +
                                 "\"; it can be \"wayland\" or \"x11\"");
    }
  }
}

// Does nothing but remember which kind it was made as; the overrides return fixed or empty values
// that no test here reads.
class FakeBackend : public tk::Backend {
 public:
  explicit FakeBackend(BackendKind k) : kind(k) {}
  BackendKind kind;
  int screenDensity() override { return 96; }
  [[nodiscard]] tk::ColorResolution colorResolution() const override { return {}; }
  [[nodiscard]] tk::Size screenSize() const override { return {}; }
  int textHeight(const tk::FontRequest&) override { return 13; }
  tk::ShowState startupShowState() override { return tk::ShowState::Normal; }
  tk::WindowId createApplicationWindow(const std::string&, const tk::PixelImage*) override {
    return 0;
  }
  tk::WindowId createWindow(const tk::WindowRequest&) override { return 0; }
  void showWindow(tk::WindowId, tk::ShowState) override {}
  void destroyWindow(tk::WindowId) override {}
  [[nodiscard]] tk::Size clientSize(tk::WindowId) const override { return {}; }
  tk::PixelBand lendBand(tk::WindowId, const tk::Rect&, tk::Size) override { return {}; }
  void putPixels(tk::WindowId, const tk::PixelBand&) override {}
  tk::TimerId createTimer(unsigned) override { return 0; }
  void destroyTimer(tk::TimerId) override {}
  bool nextEvent(tk::Event&, bool) override { return false; }
  void showMessageBox(const tk::BoxRequest&, const std::function<void(const tk::Event&)>&) override {}
};

TEST(BackendChoice, TheFirstThatConnectsWinsAndTheChosenOnesErrorIsReported) {
  struct Case {
    bool waylandAnswers, x11Answers;
    std::vector<BackendKind> order;
    const char* outcome;  // the backend made, or the error's message
    const char* fellBack = "";  // what the fall-back note said, if anything
  };
  // In the second case Wayland throws, X11 connects, and the note joins the failed kind, its error
  // and the kind used. In the third both throw, and the expected error is that of the first in the
  // order, not X11's "DISPLAY is not set".
  const Case cases[] = {
      {true, true, {BackendKind::Wayland, BackendKind::X11}, "wayland"},
      {false, true, {BackendKind::Wayland, BackendKind::X11}, "x11", "wayland: no compositor: x11"},
      {false, false, {BackendKind::Wayland, BackendKind::X11}, "no compositor"},
      {false, false, {BackendKind::X11}, "DISPLAY is not set"},
      {true, true, {BackendKind::X11}, "x11"},
      {false, true, {BackendKind::Wayland}, "no compositor"},
  };
  for (const Case& c : cases) {
    std::vector<BackendKind> tried;
    auto make = [&](BackendKind k) -> std::unique_ptr<tk::Backend> {
      // Recorded before the throws, so failed attempts count as tried too.
      tried.push_back(k);
      if (k == BackendKind::Wayland && !c.waylandAnswers) throw tk::EWindowSystemError("no compositor");
      if (k == BackendKind::X11 && !c.x11Answers) throw tk::EWindowSystemError("DISPLAY is not set");
      return std::make_unique<FakeBackend>(k);
    };
    std::string outcome;
    std::string note;
    const auto name = [](BackendKind k) { return k == BackendKind::Wayland ? "wayland" : "x11"; };
    auto fellBack = [&](BackendKind chosen, const std::string& why, BackendKind used) {
      note = std::string(name(chosen)) + ": " + why + ": " + name(used);
    };
    try {
      auto b = tk::posix::connectFirst(c.order, make, fellBack);
      // The cast holds because the factory above makes nothing but FakeBackend.
      outcome = static_cast<FakeBackend&>(*b).kind == BackendKind::Wayland ? "wayland" : "x11";
    } catch (const tk::EWindowSystemError& e) {
      outcome = e.message();
    }
    EXPECT_EQ(outcome, c.outcome);
    // The callback's text is never empty, so an empty note means that no fall-back was reported.
    EXPECT_EQ(note, c.fellBack);
    EXPECT_EQ(tried.front(), c.order.front()) << "tried in order";
  }
}

}  // namespace
