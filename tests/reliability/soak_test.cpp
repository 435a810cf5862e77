// The input soak: about a minute of random real input and window commands under openbox,
// with checkpoints along the way and at the end.
//
// The storm: pointer moves over Image1, the rest of the client area, the title bar and
// beside the window; left, middle and right clicks and drags; double clicks; the wheel;
// resizes across the scroll bars' thresholds; minimise and restore; maximise and restore;
// another window stacked on top. Its moves go anywhere, so what the program should show
// during it is not tracked move by move. At each checkpoint the soak lets go of everything,
// finds Image1 on the screen, checks that the scroll position is in range, and then moves
// the pointer itself, on and off the disc: the picture must follow each of these moves, the
// last of which is the last move the program saw.
//
// Before and after: resident memory and the heap the program holds, at the designed size
// once the warm-up has reached every path (neither may grow by more than 64 KiB), and idle
// CPU (it must come back to its figure before the storm).
//
// HOVER_SOAK_SECONDS sets the length (default 60), HOVER_SOAK_SEED the random seed; the
// seed is printed so that a failing run can be repeated. A failed checkpoint also lists
// the last presses and window commands before it, with where the window was then.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>
#include <thread>

#include "pictures/disc.h"
#include "probes.h"
#include "session.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using e2e::Point;
using e2e::Session;
using e2e::Shown;
using xtest::WindowId;

constexpr int kBarThickness = 17;  // the layer's scroll bars
constexpr int kRangeWidth = 137;   // Image1's right edge at the designed place
constexpr int kRangeHeight = 121;  // and its bottom edge

// Client sizes on both sides of each scroll bar's threshold, with and without the other bar.
constexpr int kWidths[] = {100, 120, 136, 137, 138, 153, 154, 155, 200, 283};
constexpr int kHeights[] = {100, 110, 120, 121, 122, 137, 138, 139, 200, 264};

long envNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

std::string hexId(WindowId w) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%lx", w);
  return buf;
}

bool isDisc(xtest::Rgb c) { return (c & 0x00ffffu) == 0 && c != 0; }

// Which picture Image1 shows with its top-left at `o`, judged by the visible disc pixels in
// which the two pictures differ (the bars' strips are left out, they may cover it).
Shown shownIn(const xtest::Snapshot& client, Point o) {
  static const tk::PixelImage normal = pictures::normalPicture();
  static const tk::PixelImage hover = pictures::hoverPicture();
  const auto& a = client.area();
  int asNormal = 0, asHover = 0, neither = 0;
  for (int py = 0; py < normal.height; py += 2) {
    for (int px = 0; px < normal.width; px += 2) {
      if (normal.at(px, py) == hover.at(px, py)) continue;
      const int x = o.x + px, y = o.y + py;
      if (x < 0 || y < 0 || x >= a.width - kBarThickness || y >= a.height - kBarThickness) continue;
      const auto c = client.at(a.x + x, a.y + y);
      if (c == normal.at(px, py)) ++asNormal;
      else if (c == hover.at(px, py)) ++asHover;
      else ++neither;
    }
  }
  if (neither == 0 && asHover == 0 && asNormal > 0) return Shown::Normal;
  if (neither == 0 && asNormal == 0 && asHover > 0) return Shown::Hover;
  return Shown::Neither;
}

// Where Image1's picture lies in the client, from the disc's red pixels, which span picture
// columns and rows 1 to 101: by their first or by their last, so it is found while scrolled
// too. Where the disc meets the client's edge or a bar on both sides (a client narrower
// than the disc), or at row or column 0 (is the disc's first row there, or one above?),
// that reading may be off: then, of the places the red pixels allow, the one at which the
// client shows either picture is taken.
std::optional<Point> discOrigin(const xtest::Snapshot& client) {
  const auto& a = client.area();
  int left = a.width, right = -1, top = a.height, bottom = -1;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (!isDisc(client.at(a.x + x, a.y + y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  const Point first{left > 0 ? left - 1 : right - 101, top > 0 ? top - 1 : bottom - 101};
  if (shownIn(client, first) != Shown::Neither) return first;
  for (int y = bottom - 101; y <= top - 1; ++y) {
    for (int x = right - 101; x <= left - 1; ++x) {
      if (shownIn(client, {x, y}) != Shown::Neither) return Point{x, y};
    }
  }
  return first;
}

struct Counts {
  long moves = 0, buttons = 0, wheel = 0, commands = 0, probes = 0, checkpoints = 0;
  long notPressed = 0;  // presses left out: the pointer was not over the window
  [[nodiscard]] long events() const { return moves + buttons + wheel; }
};

// The last actions of the walk other than plain moves, oldest first, each with its time and
// the client's place then: what a failure report needs of a random walk.
class Trail {
 public:
  void add(const std::string& what, const std::optional<xtest::Rect>& client) {
    const std::chrono::duration<double> t = Clock::now() - started_;
    std::ostringstream line;
    line.precision(3);
    line << std::fixed << t.count() << " s  " << what << "; client ";
    if (client) line << *client;
    else line << "gone";
    lines_.push_back(line.str());
    if (lines_.size() > kLength) lines_.pop_front();
  }
  [[nodiscard]] std::string text() const {
    std::string t = "the last " + std::to_string(lines_.size()) + " actions, oldest first:\n";
    for (const auto& line : lines_) t += "  " + line + "\n";
    return t;
  }

 private:
  static constexpr std::size_t kLength = 40;
  Clock::time_point started_ = Clock::now();
  std::deque<std::string> lines_;
};

std::string pointText(Point p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "(%d,%d)", p.x, p.y);
  return buf;
}

class Soak {
 public:
  Soak(Session& s, WindowId w, unsigned seed) : s_(s), w_(w), rng_(seed) {
    designed_ = s_.x.geometry(w_).value_or(xtest::Rect{});
    titleHeight_ = static_cast<int>(s_.extents(w_).top);
  }

  void storm(Clock::duration span) {
    // Cut short when the program has gone, so that the trail ends where it went.
    const auto end = Clock::now() + span;
    while (Clock::now() < end && s_.program->running()) {
      randomAction();
      // Mostly flat out, now and then a pause of up to a few ticks.
      if (pick(10) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1 + pick(150)));
    }
  }

  // Every kind of action once, so that the warm-up has been everywhere.
  void everyActionOnce() {
    for (int kind = 0; kind < kKinds; ++kind) act(kind);
  }

  void checkpoint() {
    ++counts_.checkpoints;
    const int failedBefore = failures();
    checks();
    if (failures() == failedBefore) return;
    s_.shot("checkpoint-" + std::to_string(counts_.checkpoints));
    ADD_FAILURE() << "checkpoint " << counts_.checkpoints << " failed; " << trail_.text();
  }

  // Back to the designed size, restored, nothing on top, pointer at rest on the background.
  void normalise() {
    command({"wmctrl", "-i", "-r", hexId(w_), "-b", "remove,maximized_vert,maximized_horz"});
    settle();
    s_.x.resize(w_, designed_.width, designed_.height);
    const bool sized = xtest::pollUntil([&] {
      const auto g = s_.x.geometry(w_);
      return g && g->width == designed_.width && g->height == designed_.height;
    }, 5s);
    const auto g = s_.x.geometry(w_).value_or(xtest::Rect{});
    const auto states = s_.x.atoms(w_, "_NET_WM_STATE");
    std::string state;
    for (const auto& a : states) state += " " + a;
    EXPECT_TRUE(sized) << "back to " << designed_.width << "x" << designed_.height
                       << " failed: the client is " << g.width << "x" << g.height << ", state"
                       << state;
    s_.x.moveInClient(w_, 10, 10);
    xtest::pollUntil([&] { return shown() == Shown::Normal; });
    std::this_thread::sleep_for(1s);
  }

  [[nodiscard]] const Counts& counts() const { return counts_; }

 private:
  static constexpr int kKinds = 14;

  // What a checkpoint looks at, once the window stands still.
  void checks() {
    settle();
    const auto g = s_.x.geometry(w_);
    if (!g) {
      const auto code = s_.program->running() ? std::nullopt : s_.program->waitExit(0ms);
      FAIL() << "the window is gone; the program "
             << (code ? "has exited with " + std::to_string(*code) : "is still running");
    }
    const auto client = s_.x.clientSnapshot(w_);
    const auto o = discOrigin(client);
    ASSERT_TRUE(o) << "Image1 is nowhere to be seen in a " << g->width << "x" << g->height
                   << " client";
    // The scroll position, read back from where the picture is: never negative, never past
    // the end of the range (the page is at least the client less a bar).
    const int sx = e2e::kImageAt.x - o->x, sy = e2e::kImageAt.y - o->y;
    EXPECT_GE(sx, 0);
    EXPECT_GE(sy, 0);
    EXPECT_LE(sx, std::max(0, kRangeWidth - (g->width - kBarThickness)));
    EXPECT_LE(sy, std::max(0, kRangeHeight - (g->height - kBarThickness)));
    if (g->width >= kRangeWidth + kBarThickness && g->height >= kRangeHeight + kBarThickness) {
      EXPECT_EQ(sx, 0) << "scrolled with room to spare";
      EXPECT_EQ(sy, 0) << "scrolled with room to spare";
    }
    origin_ = *o;

    // The pointer's own moves, alternately on the disc and off Image1.
    std::vector<Point> on, off;
    const auto& a = client.area();
    for (int y = 1; y < a.height - kBarThickness - 1; ++y) {
      for (int x = 1; x < a.width - kBarThickness - 1; ++x) {
        const auto c = client.at(a.x + x, a.y + y);
        const bool inImage1 = x >= o->x && x < o->x + e2e::kControlSize && y >= o->y &&
                              y < o->y + e2e::kControlSize;
        if (isDisc(c)) on.push_back({x, y});
        else if (!inImage1 && c == e2e::kFace) off.push_back({x, y});
      }
    }
    bool onDisc = pick(2) == 0;
    for (int i = 0; i < 4; ++i, onDisc = !onDisc) {
      const auto& pool = onDisc ? on : off;
      if (pool.empty()) continue;
      const Point p = pool[static_cast<std::size_t>(pick(static_cast<int>(pool.size())))];
      s_.x.moveInClient(w_, p.x, p.y);
      ++counts_.probes;
      const Shown expected = onDisc ? Shown::Hover : Shown::Normal;
      EXPECT_TRUE(xtest::pollUntil([&] { return shown() == expected; }))
          << "after a move to client (" << p.x << "," << p.y << ") in a " << g->width << "x"
          << g->height << " client with the picture at (" << o->x << "," << o->y
          << "): expected the " << e2e::shownText(expected) << " picture, see "
          << e2e::shownText(shown());
    }
  }

  static int failures() {
    const auto& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < result.total_part_count(); ++i) n += result.GetTestPartResult(i).failed();
    return n;
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // The window may be off the screen for a moment (a window manager placing it): then it
  // shows neither.
  Shown shown() {
    try {
      return shownIn(s_.x.clientSnapshot(w_), origin_);
    } catch (const std::exception&) {
      return Shown::Neither;
    }
  }
  std::optional<Point> origin() {
    try {
      return discOrigin(s_.x.clientSnapshot(w_));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  xtest::Rect client() { return s_.x.geometry(w_).value_or(designed_); }

  void note(const std::string& what) { trail_.add(what, s_.x.geometry(w_)); }

  void command(const std::vector<std::string>& argv) {
    std::string line;
    for (const auto& word : argv) line += (line.empty() ? "" : " ") + word;
    note(line);
    ++counts_.commands;
    xtest::runCommand(argv, s_.server.display());
  }

  void move(int rootX, int rootY) {
    s_.x.movePointer(rootX, rootY);
    at_ = {rootX, rootY};
    ++counts_.moves;
  }

  // A point of the given kind, in root coordinates.
  Point somewhere(int kind) {
    const auto g = client();
    switch (kind) {
      case 0: {  // on Image1 where it was last seen, strip and corners included
        return {g.x + origin_.x + pick(e2e::kControlSize),
                g.y + origin_.y + pick(e2e::kControlSize)};
      }
      case 1:  // anywhere in the client area, bars included
        return {g.x + pick(std::max(g.width, 1)), g.y + pick(std::max(g.height, 1))};
      case 2:  // the title bar
        return {g.x + pick(std::max(g.width, 1)), g.y - 1 - pick(std::max(titleHeight_ - 2, 1))};
      default:  // beside the window
        return {std::min(g.x + g.width + 20 + pick(200), s_.x.screenWidth() - 1),
                g.y + pick(std::max(g.height, 1))};
    }
  }

  // Presses go to the window only, or are not made. Anywhere else they would be the window
  // manager's: its close button, a drag of the title bar off the screen, its menus, which
  // take the pointer for themselves. Where the window was a moment ago will not do: the
  // manager may be moving it still (openbox animates a minimise and a restore), so the
  // kit looks and presses in one step. Releases go anywhere but the window's frame: openbox,
  // slow to give back the pointer after a press, took one over its close button for a click.
  bool press(unsigned button) {
    const bool pressed = s_.x.pressButtonOn(w_, button);
    note((pressed ? "press " : "no press, not over the window: ") + std::to_string(button) +
         " at " + pointText(at_));
    if (!pressed) {
      ++counts_.notPressed;
      return false;
    }
    held_.push_back(button);
    ++counts_.buttons;
    return true;
  }
  void release(unsigned button) {
    const bool moved = s_.x.releaseButtonOffFrame(w_, button);
    note("release " + std::to_string(button) + " at " + pointText(at_) +
         (moved ? ", over the frame: taken to the window's centre first" : ""));
    held_.erase(std::find(held_.begin(), held_.end(), button));
    ++counts_.buttons;
  }
  bool click(unsigned button) {
    if (!press(button)) return false;
    release(button);
    return true;
  }

  void randomAction() {
    // Weights: mostly pointer work, now and then a window command.
    static constexpr int kWeights[kKinds] = {22, 22, 5, 5, 8, 7, 3, 4, 3, 1, 1, 1, 1, 10};
    int total = 0;
    for (int weight : kWeights) total += weight;
    int r = pick(total);
    int kind = 0;
    while (r >= kWeights[kind]) r -= kWeights[kind++];
    act(kind);
  }

  void act(int kind) {
    constexpr unsigned kButtons[] = {1, 2, 3};
    switch (kind) {
      case 0:
      case 1:
      case 2:
      case 3: {
        const Point p = somewhere(kind);
        move(p.x, p.y);
        break;
      }
      case 4: {  // a click in the client area
        const Point p = somewhere(pick(2));
        move(p.x, p.y);
        click(kButtons[pick(3)]);
        break;
      }
      case 5: {  // a drag from the client area to anywhere, out of the window too
        const Point p = somewhere(pick(2));
        move(p.x, p.y);
        const unsigned b = kButtons[pick(3)];
        if (!press(b)) break;
        for (int i = 0, n = 2 + pick(6); i < n; ++i) {
          const Point q = somewhere(pick(4));
          move(q.x, q.y);
        }
        release(b);
        break;
      }
      case 6: {  // a double click
        const Point p = somewhere(pick(2));
        move(p.x, p.y);
        if (click(1)) click(1);
        break;
      }
      case 7: {  // the wheel, up or down a few notches
        const Point p = somewhere(pick(2));
        move(p.x, p.y);
        const unsigned b = pick(2) == 0 ? 4 : 5;
        const int notches = 1 + pick(5);
        int turned = 0;
        for (; turned < notches && s_.x.pressButtonOn(w_, b); ++turned) {
          s_.x.releaseButtonOffFrame(w_, b);
        }
        counts_.wheel += turned;
        counts_.notPressed += turned < notches;
        note("wheel " + std::string(b == 4 ? "up " : "down ") + std::to_string(turned) + " of " +
             std::to_string(notches) + " notches at " + pointText(p));
        break;
      }
      case 8: {  // a resize across a threshold
        const int width = kWidths[pick(std::size(kWidths))];
        const int height = kHeights[pick(std::size(kHeights))];
        note("resize to " + std::to_string(width) + "x" + std::to_string(height));
        ++counts_.commands;
        s_.x.resize(w_, width, height);
        break;
      }
      case 9:  // minimise, and mostly restore soon after
        command({"xdotool", "windowminimize", hexId(w_)});
        if (pick(3) != 0) command({"wmctrl", "-i", "-a", hexId(w_)});
        break;
      case 10:  // maximise or restore
        command({"wmctrl", "-i", "-r", hexId(w_), "-b", "toggle,maximized_vert,maximized_horz"});
        break;
      case 11: {  // another window on top of part of this one, or away again
        if (cover_) {
          note("the other window away");
          cover_.reset();
          break;
        }
        const auto g = client();
        xtest::ProcessOptions o;
        o.argv = {"xmessage", "-geometry",
                  "200x100+" + std::to_string(g.x + 40 + pick(100)) + "+" +
                      std::to_string(g.y + 30 + pick(100)),
                  "on top"};
        o.setEnv = {{"DISPLAY", s_.server.display()}};
        note("another window on top at " + o.argv[2]);
        cover_.emplace(o);
        ++counts_.commands;
        break;
      }
      case 12:  // raise and activate
        command({"wmctrl", "-i", "-a", hexId(w_)});
        break;
      default: {  // a fast run of moves in and out of Image1
        for (int i = 0; i < 20; ++i) {
          const Point p = somewhere(pick(2));
          move(p.x, p.y);
        }
        break;
      }
    }
  }

  // Lets go of every button, takes the other window away, restores a minimised window,
  // and waits until the window and the picture stand still.
  void settle() {
    while (!held_.empty()) release(held_.back());
    // Closes anything of the window manager's that may have taken the pointer; the program
    // does nothing with keys.
    s_.x.tapKey("Escape");
    cover_.reset();
    if (!s_.x.viewable(w_)) command({"wmctrl", "-i", "-a", hexId(w_)});
    std::optional<xtest::Rect> last;
    std::optional<Point> lastOrigin;
    xtest::pollUntil([&] {
      if (!s_.x.viewable(w_)) return false;
      const auto g = s_.x.geometry(w_);
      const auto o = origin();
      const bool still = g && o && g == last && lastOrigin && o->x == lastOrigin->x &&
                         o->y == lastOrigin->y;
      last = g;
      lastOrigin = o;
      return still;
    }, 10s, 150ms);
  }

  Session& s_;
  WindowId w_;
  std::mt19937 rng_;
  xtest::Rect designed_;
  int titleHeight_ = 0;
  Point origin_ = e2e::kImageAt;
  Point at_{};  // where the pointer was sent last
  std::vector<unsigned> held_;
  std::optional<xtest::Process> cover_;
  Counts counts_;
  Trail trail_;
};

TEST(Soak, RandomInputAndWindowCommandsUnderAWindowManager) {
  const auto total = std::chrono::seconds(envNumber("HOVER_SOAK_SECONDS", 60));
  const auto seed = static_cast<unsigned>(envNumber("HOVER_SOAK_SEED", std::random_device{}()));
  std::printf("[ figures  ] soak seed %u (HOVER_SOAK_SEED=%u repeats it)\n", seed, seed);

  Session s(xtest::WmKind::Openbox);
  // Preloaded for its heap figure only; it injects nothing unless asked.
  s.launch({}, {{"LD_PRELOAD", INJECT_FAULTS_LIB}});
  const auto found = s.x.findClient("Form1");
  ASSERT_TRUE(found) << s.program->stderrText();
  const WindowId w = *found;
  ASSERT_TRUE(e2e::waitPainted(s.x, w));
  const pid_t pid = s.program->pid();
  s.x.moveInClient(w, 10, 10);
  const auto idleBefore = cpuShareOver(pid, 3s);
  ASSERT_TRUE(idleBefore);

  Soak soak(s, w, seed);
  const auto started = Clock::now();
  const auto cpuAtStart = cpuSecondsOf(pid);
  soak.everyActionOnce();
  soak.storm(total / 6);
  soak.checkpoint();
  soak.normalise();
  const auto warm = memoryOf(pid);
  const auto warmHeap = timerCounts(*s.program);
  ASSERT_TRUE(warm && warmHeap);

  const auto end = started + total;
  while (Clock::now() < end && !testing::Test::HasFatalFailure()) {
    soak.storm(std::min<Clock::duration>(8s, end - Clock::now()));
    soak.checkpoint();
  }
  const std::chrono::duration<double> ran = Clock::now() - started;
  const auto cpuAtEnd = cpuSecondsOf(pid);
  ASSERT_TRUE(s.program->running()) << "exit code " << s.program->waitExit(0ms).value_or(-1)
                                    << " (128 + a signal's number when killed by one); "
                                    << "standard error:\n" << s.program->stderrText();
  soak.normalise();
  const auto after = memoryOf(pid);
  const auto afterHeap = timerCounts(*s.program);
  ASSERT_TRUE(after && afterHeap);
  const auto idleAfter = cpuShareOver(pid, 3s);
  ASSERT_TRUE(idleAfter);
  // Alive, and it still answers: one more round of the pointer's own moves.
  soak.checkpoint();

  const auto& c = soak.counts();
  std::printf("[ figures  ] soak %.0f s: %ld input events (%ld moves, %ld button, %ld wheel; "
              "%ld presses left out, the window elsewhere), %ld window commands, %ld "
              "checkpoints with %ld probe moves\n",
              ran.count(), c.events(), c.moves, c.buttons, c.wheel, c.notPressed, c.commands,
              c.checkpoints, c.probes);
  std::printf("[ figures  ] soak memory after warm-up: RSS %ld KiB (anonymous %ld KiB); at the "
              "end: RSS %ld KiB (anonymous %ld KiB); growth %+ld KiB\n",
              warm->rssKiB, warm->anonKiB, after->rssKiB, after->anonKiB,
              after->rssKiB - warm->rssKiB);
  std::printf("[ figures  ] soak heap held: %llu bytes after warm-up, %llu at the end\n",
              static_cast<unsigned long long>(warmHeap->heapBytes),
              static_cast<unsigned long long>(afterHeap->heapBytes));
  std::printf("[ figures  ] soak CPU: idle before %.2f %%, during the storm %.1f %%, idle after "
              "%.2f %%\n",
              100 * *idleBefore, 100 * (*cpuAtEnd - *cpuAtStart) / ran.count(), 100 * *idleAfter);

  EXPECT_LE(after->rssKiB - warm->rssKiB, 64) << "resident memory grew after the warm-up";
  EXPECT_LE(static_cast<long long>(afterHeap->heapBytes) -
                static_cast<long long>(warmHeap->heapBytes),
            64 * 1024)
      << "the program holds more memory than after the warm-up";
  EXPECT_LE(*idleAfter, *idleBefore + 0.02) << "idle CPU did not come back down";
  EXPECT_EQ(linesWith(*s.program, "inject:"), linesWith(*s.program, ""))
      << "the program wrote to standard error:\n" << s.program->stderrText();
  s.x.sendDeleteWindow(w);
  EXPECT_EQ(s.program->waitExit(10s), 0) << s.program->stderrText();
}

}  // namespace
}  // namespace reliability
