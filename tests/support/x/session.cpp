/*
 * Brings up what an end-to-end test needs and reads the screen to learn what the program painted.
 * A test constructs a Session, calls start to launch the program and wait for a painted, steady
 * window, then passes the returned id to the other calls. Waiting is done by polling the server up
 * to a deadline, and pictures are told apart by pixels at fixed distances from the disc's centre.
 */
#include "session.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace e2e {

// Both pixels must match exactly: reds of 177 and 102 are Normal, 234 and 173 are Hover, and a mix
// such as 177 and 173 is Neither.
Shown shownBy(Rgb at40, Rgb at50) {
  auto is = [&](RowReds r) {
    return at40 == xtest::rgb(r.at40, 0, 0) && at50 == xtest::rgb(r.at50, 0, 0);
  };
  if (is(kNormalReds)) return Shown::Normal;
  if (is(kHoverReds)) return Shown::Hover;
  return Shown::Neither;
}

std::string programReport(xtest::Program& program) {
  return std::string("the program ") + (program.running() ? "is still running" : "has exited") +
         "; its standard error:\n" + program.stderrText();
}

std::optional<std::filesystem::path> shotPath(const std::string& label) {
  const char* dir = std::getenv("HOVER_E2E_SHOTS");
  if (dir == nullptr || *dir == '\0') return std::nullopt;
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + "-" + label;
  // Parameterised tests have slashes in their names, which would otherwise be read as
  // subdirectories.
  std::replace(name.begin(), name.end(), '/', '_');
  return std::filesystem::path(dir) / (name + ".png");
}

std::string wmParamName(const testing::TestParamInfo<WmKind>& info) {
  return xtest::wmName(info.param);
}

// Members are built in declaration order, as the manager and the connection need a running server,
// and destroyed in reverse, so the connection closes before the server is killed.
Session::Session(WmKind kind, const xtest::ServerOptions& options)
    : server(options), wm(server, kind), x(server.display()) {}

void Session::launch(const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env,
                     const std::string& executable) {
  // A second launch first destroys the earlier program, which kills it if it still runs.
  program.emplace(xtest::Program::Options{executable, args, server.display(), env});
}

WindowId Session::start(const std::vector<std::string>& args, Point imageAt) {
  launch(args);
  const auto w = x.findClient("Form1");
  if (!w) {
    ADD_FAILURE() << "no window Form1 was mapped; " << programReport(*program);
    // The failure is recorded without ending the test, so a caller can go on with 0 here.
    return 0;
  }
  EXPECT_TRUE(waitPainted(x, *w, imageAt))
      << "the disc centre was not painted red at client (" << imageAt.x + kDiscCentre << ","
      << imageAt.y + kDiscCentre << ")";
  // Checked after the paint, since a window not yet painted can hold still too.
  EXPECT_TRUE(waitSteady(x, *w)) << "the window's pixels kept changing";
  return *w;
}

bool waitSteady(xtest::Connection& x, WindowId w) {
  auto same = [](const xtest::Snapshot& a, const xtest::Snapshot& b) {
    // A moved or resized window counts as changed, and equal areas keep the reads of b within its
    // bounds.
    if (!(a.area() == b.area())) return false;
    const auto& r = a.area();
    for (int y = r.y; y < r.y + r.height; ++y) {
      for (int px = r.x; px < r.x + r.width; ++px) {
        if (a.at(px, y) != b.at(px, y)) return false;
      }
    }
    return true;
  };
  std::optional<xtest::Snapshot> last;
  return xtest::pollUntil(
      [&] {
        auto now = x.clientSnapshot(w);
        // The first poll has nothing to compare with, so two equal snapshots in a row are needed.
        // The comparison must precede the move below.
        const bool steady = last && same(*last, now);
        last.emplace(std::move(now));
        return steady;
      },
      10s, 60ms);
}

Shown Session::shown(WindowId w, Point imageAt) {
  const int y = imageAt.y + kDiscCentre;
  // Mutter's compositor (llvmpipe on Xvfb) now and then keeps showing a window's previous
  // picture for seconds, until the window changes again, while the window itself holds the
  // new one: under mutter, what the program drew is read from the window.
  auto at = [&](int px) {
    return wm.kind() == WmKind::Mutter ? x.drawnPixel(w, px, y) : x.clientPixel(w, px, y);
  };
  // With the picture at (32, 16) the centre is (83, 67), so the pixels read are x 43 and x 33 on
  // row 67.
  return shownBy(at(imageAt.x + kDiscCentre - 40), at(imageAt.x + kDiscCentre - 50));
}

bool Session::waitShown(WindowId w, Shown s, Point imageAt) {
  return xtest::pollUntil([&] { return shown(w, imageAt) == s; });
}

xtest::Extents Session::extents(WindowId w) {
  return x.frameExtents(w).value_or(xtest::Extents{});
}

xtest::Rect Session::outer(WindowId w) {
  if (setsNoExtents(wm.kind())) return x.frameWindowRect(w).value_or(xtest::Rect{});
  return x.outer(w).value_or(xtest::Rect{});
}

xtest::Rect Session::waitOuter(WindowId w, xtest::Rect r) {
  // The poll's answer is dropped: after a timeout the caller still gets the actual rectangle to
  // compare and report.
  xtest::pollUntil([&] { return outer(w) == r; }, 5s);
  return outer(w);
}

void Session::shot(const std::string& label) {
  if (const auto path = shotPath(label)) xtest::screenshot(server.display(), *path);
}

bool waitPainted(xtest::Connection& x, WindowId w, Point imageAt) {
  // The window reaches the server in bands, top to bottom, and under load the first can
  // be on the screen for a long while before the last: painted is the disc and the last
  // band, whose corner shows the same background as the first's.
  return xtest::pollUntil([&] {
    const auto g = x.geometry(w);
    return g && x.clientPixel(w, imageAt.x + kDiscCentre, imageAt.y + kDiscCentre) == kRed &&
           x.clientPixel(w, g->width - 1, g->height - 1) == x.clientPixel(w, 0, 0);
  });
}

std::optional<Point> pictureOrigin(const xtest::Snapshot& client) {
  const auto& a = client.area();
  int left = INT_MAX, top = INT_MAX;
  for (int y = a.y; y < a.y + a.height; ++y) {
    for (int x = a.x; x < a.x + a.width; ++x) {
      const Rgb c = client.at(x, y);
      // Any shade without green or blue counts, except black.
      if ((c & 0x00ffffu) == 0 && c != 0) {
        left = std::min(left, x - a.x);
        top = std::min(top, y - a.y);
      }
    }
  }
  if (left == INT_MAX) return std::nullopt;
  // The disc starts one pixel inside the picture, so a first red column of 33 puts the picture at
  // 32.
  return Point{left - 1, top - 1};
}

}  // namespace e2e
