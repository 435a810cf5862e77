// The modal message box, found and dismissed the way a user or a WM would.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "backend_fixture.h"
#include "toolkit/drawn/message_box.h"
#include "toolkit/scaling.h"

namespace x11test {
namespace {

using Kind = tk::Event::Kind;

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

class X11Box : public BackendTest {
 protected:
  void TearDown() override {
    // A key pressed while the box went away can stay down (its release lost); let it go.
    if (!display().empty()) {
      xtest::runCommand({"xdotool", "keyup", "Return", "KP_Enter", "Escape", "space"},
                        display());
    }
    BackendTest::TearDown();
  }

  // Runs the box on this thread while `user` acts from another one. If the user cannot
  // dismiss it, a SIGTERM does, so that a failing test ends.
  void runBox(const tk::BoxRequest& box, const std::function<void(const tk::Event&)>& repaint,
              const std::function<bool()>& user) {
    std::atomic<bool> stuck{false};
    std::thread helper([&] {
      if (!user()) {
        ADD_FAILURE() << "the box could not be dismissed";
        stuck = true;
        kill(getpid(), SIGTERM);
      }
    });
    backend().showMessageBox(box, repaint);
    helper.join();
    if (stuck) pump([&] { return lastLogged(0, Kind::Quit).has_value(); });
  }
};

// How a user closes the box: a key (xdotool's name for it) or "click" on OK.
class X11BoxDismissal : public X11Box, public ::testing::WithParamInterface<const char*> {};

TEST_P(X11BoxDismissal, TheBoxTakesTheKeyboardItselfAndGoesAway) {
  start();
  const tk::WindowId app = backend().createApplicationWindow("Hover", nullptr);
  tk::BoxRequest box;
  box.title = "Application Error";
  box.text = "Exception EReadError in module hover at 00012345.\r\nError reading Timer1.OnTimer: "
             "Not enough timers available.\r\n";

  std::optional<xtest::WindowId> found;
  runBox(box, {}, [&] {
    found = observer().findClient("Application Error");
    if (!found) return false;
    EXPECT_TRUE(contains(observer().atoms(*found, "_NET_WM_WINDOW_TYPE"),
                         "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_TRUE(contains(observer().atoms(*found, "_NET_WM_STATE"), "_NET_WM_STATE_MODAL"));
    EXPECT_EQ(observer().text(*found, "_NET_WM_NAME"), "Application Error");
    EXPECT_TRUE(observer().cardinals(*found, "WM_TRANSIENT_FOR").empty()) << "no owner";
    const auto hints = observer().cardinals(*found, "WM_HINTS");
    EXPECT_EQ(hints.size() > 8 ? hints[8] : 0, long{app}) << "window_group";
    const auto normal = observer().cardinals(*found, "WM_NORMAL_HINTS");
    EXPECT_TRUE(normal.size() >= 9 && normal[5] == normal[7] && normal[6] == normal[8])
        << "fixed size";
    const auto g = observer().geometry(*found);
    if (!g) return false;
    EXPECT_TRUE(std::abs(g->x + g->width / 2 - 640) <= 1 &&
                std::abs(g->y + g->height / 2 - 512) <= 1)
        << "centred on the screen";

    // With no WM the box must take the keyboard itself for a plain key press to reach it.
    RawDisplay raw(display());
    if (!xtest::pollUntil([&] { return raw.focus() == *found; })) return false;
    if (std::string(GetParam()) != "click") {
      return xtest::runCommand({"xdotool", "key", GetParam()}, display()) == 0;
    }
    // OK sits centred at the bottom, about 24 pixels above the edge at this density.
    observer().moveInClient(*found, g->width / 2, g->height - 24);
    observer().pressButton(1);
    observer().releaseButton(1);
    return true;
  });
  ASSERT_TRUE(found);
  EXPECT_TRUE(xtest::pollUntil([&] { return !observer().exists(*found); }))
      << "the box outlived its dismissal";
}

INSTANTIATE_TEST_SUITE_P(By, X11BoxDismissal,
                         ::testing::Values("Return", "KP_Enter", "Escape", "space", "click"),
                         [](const auto& p) { return std::string(p.param); });

// The box at the density the resources give is the face the drawn layout makes for it, the
// one a Wayland output of the same density gets: at 192 its button is twice the 96 one.
class X11BoxDensity : public X11Box, public ::testing::WithParamInterface<int> {};

TEST_P(X11BoxDensity, TheBoxIsTheLayoutsFaceAtTheDensity) {
  const int density = GetParam();
  start();
  backend().screenDensity();  // the start-up reading; later ones read the server afresh
  xtest::TempDir dir;
  const auto resources = dir.path() / "dpi";
  {
    std::ofstream out(resources);
    out << "Xft.dpi: " << density << "\n";
  }
  ASSERT_EQ(xtest::runCommand({"xrdb", "-merge", resources.string()}, display()), 0);
  tk::BoxRequest box;
  box.title = "Application Error";
  box.text = "Exception EReadError in module hover at 00012345.\r\nError reading Timer1.OnTimer: "
             "Not enough timers available.\r\n";
  tk::drawn::FontLibrary fonts([] { return "test"; });
  const auto layout = tk::drawn::layOutMessageBox(tk::drawn::messageBoxFont(fonts, density),
                                                  box.text, density, 1280);

  std::optional<xtest::Rect> seen;
  runBox(box, {}, [&] {
    const auto found = observer().findClient("Application Error");
    if (!found) return false;
    xtest::pollUntil([&] { return (seen = observer().geometry(*found)).has_value(); });
    observer().sendDeleteWindow(*found);
    return true;
  });
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->width, layout.size.width);
  EXPECT_EQ(seen->height, layout.size.height);
  EXPECT_EQ(layout.button.width(), tk::mulDiv(75, density, 96));
}

INSTANTIATE_TEST_SUITE_P(Dpi, X11BoxDensity, ::testing::Values(96, 120, 144, 192));

// Under a WM, with an owner: the owner's exposures are repainted, its input is dropped, and
// anything else waits until the box, closed by the WM, is gone.
TEST_F(X11Box, OwnerIsRepaintedButOtherwiseWaitsUntilTheWmClosesTheBox) {
  start({.wm = xtest::WmKind::Openbox});
  const tk::WindowId owner = showWindow(tk::Rect::fromSize(50, 50, 500, 400));
  pumpFor(100ms);

  tk::BoxRequest box;
  box.title = "Hover";
  box.text = "Something failed.";
  box.owner = owner;
  std::atomic<int> repaints{0};
  auto repaint = [&](const tk::Event& e) {
    EXPECT_EQ(e.kind, Kind::Expose);
    EXPECT_EQ(e.window, owner);
    ++repaints;
  };
  runBox(box, repaint, [&] {
    const auto found = observer().findClient("Hover");
    if (!found) return false;
    EXPECT_EQ(observer().cardinals(*found, "WM_TRANSIENT_FOR"), std::vector<long>{long{owner}});
    RawDisplay raw(display());
    raw.expose(owner);
    observer().moveInClient(owner, 5, 5);
    observer().sendDeleteWindow(owner);
    if (!xtest::pollUntil([&] { return repaints > 0; })) return false;
    observer().sendDeleteWindow(*found);
    return true;
  });

  std::vector<Kind> after;
  pumpUntil(backend(), [] { return false; },
            [&](const tk::Event& e) {
              if (e.window == owner) after.push_back(e.kind);
            },
            300ms);
  EXPECT_TRUE(std::find(after.begin(), after.end(), Kind::CloseRequest) != after.end())
      << "the close request was lost";
  EXPECT_TRUE(std::find(after.begin(), after.end(), Kind::PointerMove) == after.end())
      << "input reached the owner";
}

// Centred on its owner frame and all, whenever the manager tells the frame: openbox before
// the map, kwin and fluxbox only after it.
class X11BoxPlacement : public X11Box, public ::testing::WithParamInterface<xtest::WmKind> {};

TEST_P(X11BoxPlacement, TheFramedBoxIsCentredOnItsOwner) {
  start({.wm = GetParam()});
  const tk::WindowId owner = showWindow(tk::Rect::fromSize(100, 80, 600, 500));
  const auto client = observer().geometry(owner);
  ASSERT_TRUE(client);
  const int middleX = client->x + client->width / 2;
  const int middleY = client->y + client->height / 2;

  tk::BoxRequest box;
  box.title = "Hover";
  box.text = "Something failed.";
  box.owner = owner;
  std::string where;
  runBox(box, {}, [&] {
    const auto found = observer().findClient("Hover");
    if (!found) return false;
    const bool centred = xtest::pollUntil([&] {
      const auto e = observer().frameExtents(*found);
      const auto outer = observer().outer(*found);
      if (!e || !outer) return false;
      std::ostringstream text;
      text << *outer << " with extents " << *e;
      where = text.str();
      return std::abs(outer->x + outer->width / 2 - middleX) <= 1 &&
             std::abs(outer->y + outer->height / 2 - middleY) <= 1;
    }, 5s);
    EXPECT_TRUE(centred) << "the box's frame is at " << where << ", not centred on ("
                         << middleX << "," << middleY << ")";
    observer().sendDeleteWindow(*found);
    return true;
  });
}

INSTANTIATE_TEST_SUITE_P(Wm, X11BoxPlacement,
                         ::testing::Values(xtest::WmKind::Openbox, xtest::WmKind::Kwin,
                                           xtest::WmKind::Fluxbox),
                         [](const auto& p) { return std::string(xtest::wmName(p.param)); });

}  // namespace
}  // namespace x11test
