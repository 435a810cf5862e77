// Start-up under window managers: how long the program takes from its spawn to the first
// frame a user would call right (painted, and with its outer rectangle, client plus
// _NET_FRAME_EXTENTS, at (193,166) 285 x 289; under a tiling manager, painted in the tile it
// was given), and what each manager does meanwhile: the extents it sets and when, measured
// from the client's MapNotify (negative: before the map).
//
//   hover_wm_bench --program PATH [--starts N] [--wm NAME,...]
//
// Each manager runs on its own Xvfb with its own home and session bus (the end-to-end
// kit's). One warm-up start, then N starts, each polled every 2 ms for up to 3 s. Prints a
// table and one line "BENCH-WM {json}"; a frame that never comes right is reported, and
// only a program that paints nothing is a failure.
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "xtest.h"

namespace {

using Clock = std::chrono::steady_clock;
using xtest::WmKind;
using namespace std::chrono_literals;

constexpr xtest::Rect kDesigned{193, 166, 285, 289};
constexpr xtest::Rgb kRed = xtest::rgb(255, 0, 0);
constexpr int kDiscX = 83;  // the disc's centre in the client
constexpr int kDiscY = 67;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// When the server told another client about the program's window: its MapNotify and the
// first PropertyNotify of _NET_FRAME_EXTENTS, timed as they arrive on a thread that does
// nothing but wait for them.
class Watcher {
 public:
  explicit Watcher(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
    if (d_ == nullptr) throw std::runtime_error("cannot open " + display);
    extents_ = XInternAtom(d_, "_NET_FRAME_EXTENTS", False);
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
    XSync(d_, False);
    thread_ = std::thread([this] { watch(); });
  }
  ~Watcher() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(d_);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  struct Seen {
    std::optional<Clock::time_point> created, mapped, extents;
  };
  Seen seen(xtest::WindowId w) {
    std::lock_guard lock(mutex_);
    return seen_[w];
  }
  void forget() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  void watch() {
    while (!stop_) {
      pollfd fd{ConnectionNumber(d_), POLLIN, 0};
      ::poll(&fd, 1, 20);
      while (XPending(d_) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        const auto now = Clock::now();
        std::lock_guard lock(mutex_);
        if (e.type == CreateNotify && e.xcreatewindow.parent == DefaultRootWindow(d_)) {
          // Before the program sets anything: every top-level window is followed.
          XSelectInput(d_, e.xcreatewindow.window, StructureNotifyMask | PropertyChangeMask);
          seen_[e.xcreatewindow.window].created = now;
        } else if (e.type == MapNotify && e.xmap.event == e.xmap.window) {
          auto& s = seen_[e.xmap.window];
          if (!s.mapped) s.mapped = now;
        } else if (e.type == PropertyNotify && e.xproperty.atom == extents_) {
          auto& s = seen_[e.xproperty.window];
          if (!s.extents) s.extents = now;
        }
      }
    }
  }

  Display* d_;
  Atom extents_ = 0;
  std::mutex mutex_;
  std::map<Window, Seen> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Start {
  double createdMs = 0;                // spawn to the window's creation: the program's part
  double mappedMs = 0;                 // spawn to its MapNotify: the manager's part added
  double viewableMs = 0;               // spawn to viewable: the manager has mapped its frame
  double paintedMs = 0;                // spawn to the disc's centre red
  std::optional<double> correctMs;     // spawn to painted and placed as designed
  xtest::Rect outer;                   // where the frame ended up
  std::optional<double> extentsVsMapMs;
  std::optional<xtest::Extents> extents;
};

// Under the managers that set no _NET_FRAME_EXTENTS the frame window is the outer rectangle;
// pekwm puts a plain window's frame above and left of the corner it asks for (it reads it as
// the client's), so there only the size is the program's to get right.
bool noExtents(WmKind wm) {
  return wm == WmKind::Twm || wm == WmKind::Ctwm || wm == WmKind::Pekwm;
}

std::optional<xtest::Rect> outerOf(xtest::Connection& x, xtest::WindowId w, WmKind wm) {
  return noExtents(wm) ? x.frameWindowRect(w) : x.outer(w);
}

bool asDesigned(const std::optional<xtest::Rect>& outer, WmKind wm) {
  if (!outer) return false;
  if (wm == WmKind::Pekwm) {
    return outer->width == kDesigned.width && outer->height == kDesigned.height;
  }
  return *outer == kDesigned;
}

Start measureStart(const std::string& program, const xtest::XServer& server,
                   xtest::Connection& x, Watcher& watcher, WmKind wm) {
  const bool tiled = wm == WmKind::I3;
  x.movePointer(1270, 1010);
  watcher.forget();
  const auto spawned = Clock::now();
  xtest::Program p({program, {}, server.display(), {}});
  Start s;
  std::optional<xtest::WindowId> w;
  std::optional<Clock::time_point> viewable, painted, correct;
  // A frame that is wrong after 3 s stays wrong.
  const auto deadline = spawned + 3s;
  while (!correct && Clock::now() < deadline) {
    if (!w) w = x.findClient("Form1", 0ms);
    if (w && x.viewable(*w)) {
      const auto now = Clock::now();
      if (!viewable) viewable = now;
      const bool red = x.clientPixel(*w, kDiscX, kDiscY) == kRed;
      if (red && !painted) painted = now;
      if (red && (tiled || asDesigned(outerOf(x, *w, wm), wm))) correct = now;
    }
    if (!correct) std::this_thread::sleep_for(2ms);
  }
  if (!painted) {
    throw std::runtime_error("the program painted nothing within 10 s; standard error: " +
                             p.stderrText());
  }
  s.viewableMs = msBetween(spawned, *viewable);
  s.paintedMs = msBetween(spawned, *painted);
  if (correct) s.correctMs = msBetween(spawned, *correct);
  s.outer = outerOf(x, *w, wm).value_or(xtest::Rect{});
  s.extents = x.frameExtents(*w);
  const auto seen = watcher.seen(*w);
  if (seen.created) s.createdMs = msBetween(spawned, *seen.created);
  if (seen.mapped) s.mappedMs = msBetween(spawned, *seen.mapped);
  if (seen.mapped && seen.extents) s.extentsVsMapMs = msBetween(*seen.mapped, *seen.extents);
  return s;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string fixed(double v, int digits = 1) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

struct Row {
  WmKind wm;
  std::vector<Start> starts;
};

int run(const std::string& program, int starts, const std::vector<WmKind>& managers) {
  std::vector<Row> rows;
  for (WmKind wm : managers) {
    std::cerr << "hover_wm_bench: " << xtest::wmName(wm) << "\n";
    xtest::XServer server({"1280x1024x24", 96, {}});
    xtest::WindowManager manager(server, wm);
    xtest::Connection x(server.display());
    Watcher watcher(server.display());
    Row row{wm, {}};
    for (int i = 0; i <= starts; ++i) {
      Start s = measureStart(program, server, x, watcher, wm);
      if (i > 0) row.starts.push_back(s);
      // The next start waits until this window is gone.
      xtest::pollUntil([&] { return x.clientsNamed("Form1").empty(); }, 5s, 5ms);
    }
    rows.push_back(std::move(row));
  }

  std::printf("%-8s %-10s %-18s %-8s %-8s %-8s %-20s %s\n", "manager", "extents",
              "vs MapNotify (ms)", "created", "mapped", "viewable", "first paint (ms)",
              "first correct frame (ms)");
  std::ostringstream json;
  json << "BENCH-WM {\"starts\":" << starts << ",\"managers\":{";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    std::vector<double> created, mapped, viewable, painted, correct, vsMap;
    for (const Start& s : row.starts) {
      created.push_back(s.createdMs);
      mapped.push_back(s.mappedMs);
      viewable.push_back(s.viewableMs);
      painted.push_back(s.paintedMs);
      if (s.correctMs) correct.push_back(*s.correctMs);
      if (s.extentsVsMapMs) vsMap.push_back(*s.extentsVsMapMs);
    }
    std::string extents = noExtents(row.wm) ? "frame window" : "none";
    if (const auto& e = row.starts.back().extents) {
      std::ostringstream text;
      text << *e;
      extents = text.str();
    }
    std::string when = "never set";
    if (!vsMap.empty()) {
      const double m = median(vsMap);
      when = (m < 0 ? "before, " : "after, ") + fixed(m, 2);
    }
    auto span = [](const std::vector<double>& v) {
      return fixed(median(v)) + " (" + fixed(*std::min_element(v.begin(), v.end())) + "-" +
             fixed(*std::max_element(v.begin(), v.end())) + ")";
    };
    std::string correctText = correct.empty() ? "never" : span(correct);
    if (correct.size() < row.starts.size()) {
      std::ostringstream wrong;
      wrong << "; " << row.starts.size() - correct.size() << " of " << row.starts.size()
            << " ended at " << row.starts.back().outer;
      correctText += wrong.str();
    }
    std::printf("%-8s %-10s %-18s %-8s %-8s %-8s %-20s %s\n", xtest::wmName(row.wm),
                extents.c_str(), when.c_str(), fixed(median(created)).c_str(),
                fixed(median(mapped)).c_str(), fixed(median(viewable)).c_str(),
                span(painted).c_str(), correctText.c_str());
    json << (r > 0 ? "," : "") << "\"" << xtest::wmName(row.wm) << "\":{\"extents\":\""
         << extents << "\",\"extents_vs_map_ms\":"
         << (vsMap.empty() ? std::string("null") : fixed(median(vsMap), 2))
         << ",\"created_median_ms\":" << fixed(median(created), 2)
         << ",\"mapped_median_ms\":" << fixed(median(mapped), 2)
         << ",\"viewable_median_ms\":" << fixed(median(viewable), 2)
         << ",\"first_paint_median_ms\":" << fixed(median(painted), 2)
         << ",\"first_correct_frame_median_ms\":"
         << (correct.size() == row.starts.size() ? fixed(median(correct), 2) : "null") << "}";
  }
  json << "}}";
  std::printf(
      "%d starts each after one to warm up, times from the spawn (medians; min-max): the\n"
      "window's creation and MapNotify as another client hears of them; viewable (its frame\n"
      "mapped too), the disc and the outer rectangle polled every 2 ms; extents: when\n"
      "_NET_FRAME_EXTENTS was first set, from MapNotify\n%s\n",
      starts, json.str().c_str());
  return 0;
}

std::optional<WmKind> wmNamed(const std::string& name) {
  for (int k = 0; k <= static_cast<int>(xtest::kLastWm); ++k) {
    if (name == xtest::wmName(static_cast<WmKind>(k))) return static_cast<WmKind>(k);
  }
  return std::nullopt;
}

int usage() {
  std::cerr << "usage: hover_wm_bench --program PATH [--starts N] [--wm NAME,...]\n"
               "  managers: none openbox icewm xfwm4 mutter kwin fluxbox i3 (the default: all\n"
               "  of these), twm ctwm pekwm evilwm enlightenment\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program;
  int starts = 10;
  std::vector<WmKind> managers;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--program" && hasValue) {
      program = argv[++i];
    } else if (arg == "--starts" && hasValue) {
      starts = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--wm" && hasValue) {
      std::stringstream list(argv[++i]);
      for (std::string name; std::getline(list, name, ',');) {
        const auto wm = wmNamed(name);
        if (!wm) return usage();
        managers.push_back(*wm);
      }
    } else {
      return usage();
    }
  }
  if (program.empty()) return usage();
  if (managers.empty()) {
    for (int k = 0; k <= static_cast<int>(WmKind::I3); ++k) {
      managers.push_back(static_cast<WmKind>(k));
    }
  }
  try {
    return run(program, starts, managers);
  } catch (const std::exception& e) {
    std::cerr << "hover_wm_bench: " << e.what() << "\n";
    return 1;
  }
}
