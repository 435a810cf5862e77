// The benchmark: the program against the floor program, side by side in one run, each on
// its own private X server with no window manager.
//
//   hover_bench --program PATH --floor PATH --true-floor PATH --timer-loop PATH [--smoke]
//               [--startup-only | --maximised-only] [--starts N]
//
// Start-up, memory, idle CPU, hover latency and CPU per pointer move are measured on the
// screen and in /proc; instructions per tick and per move with callgrind; system calls
// with strace; first paint and memory maximised on a 4K and an 8K screen. A second copy of
// the floor runs beside the first wherever time is measured: how far apart two identical
// programs come out shows how much of a ratio is the machine's noise. The true floor (the
// floor that also measures the font, as the program must before its window) is the second
// reference, for start-up and memory. The table gives the ratios to both against the
// targets; the last line, "BENCH {...}", is the same in JSON. A missed target does not
// change the exit code; only a measurement that could not be made does.
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "callgrind.h"
#include "font_set.h"
#include "harness.h"

namespace bench {
namespace {

// Where the window is, with no window manager: the client's top-left on the screen.
constexpr int kClientX = 193;
constexpr int kClientY = 166;
// Image1's rectangle in the client, right and bottom edges excluded.
constexpr int kImageLeft = 32;
constexpr int kImageTop = 16;
constexpr int kImageSize = 105;
// The disc's centre, and the probe 40 pixels left of it on the centre row.
constexpr int kCentreX = kClientX + 83;
constexpr int kCentreY = kClientY + 67;
constexpr int kProbeX = kCentreX - 40;
constexpr int kProbeY = kCentreY;
constexpr Rgb kCentreRed{255, 0, 0};
constexpr Rgb kProbeNormal{177, 0, 0};
constexpr Rgb kProbeHover{234, 0, 0};
// Off the window altogether, where the pointer waits while a program starts.
constexpr int kParkX = 1100;
constexpr int kParkY = 900;

struct Point {
  int x, y;
};

// The i-th of a sequence of distinct, consecutive positions inside Image1 or on the
// window's background beside it: each one is a real move.
Point insideImage(int i) {
  return {kClientX + kImageLeft + (i * 7) % kImageSize,
          kClientY + kImageTop + (i * 13) % kImageSize};
}
Point onBackground(int i) {
  return {kClientX + 150 + (i * 7) % 130, kClientY + 20 + (i * 13) % 260};
}

struct Options {
  std::string program, floor, trueFloor, timerLoop;
  std::string trueFloorEverywhere;  // optional: the true floor that asks every font directory
  bool smoke = false;
  bool startupOnly = false;  // the start-up rows alone, from more starts: for trying variants
  bool maximisedOnly = false;  // the maximised rows alone
  int starts = 10;
  int maximisedStarts = 5;  // per screen size, after one to warm up
  int latencyMoves = 40;
  int moves = 5000;         // per side, timed
  int countedMoves = 1000;  // per side, under callgrind
  int tracedMoves = 500;    // per side, under strace
  double idleSeconds = 10;
  double peakAfterSeconds = 5;
  double countSeconds = 3;
  double traceSeconds = 2;
  double moveSpacingSeconds = 0.0002;
};

// --- statistics ----------------------------------------------------------------------

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}
double minOf(const std::vector<double>& v) {
  return v.empty() ? NAN : *std::min_element(v.begin(), v.end());
}
double maxOf(const std::vector<double>& v) {
  return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
}

// --- the measurements ----------------------------------------------------------------

using Counts = std::map<std::string, std::uint64_t>;

struct Result {
  std::vector<double> startupMs;
  std::vector<double> hwmAtPaintKiB;  // one per start
  std::vector<double> pssAtPaintKiB;
  double hwmAfterKiB = NAN;
  double rssAfterKiB = NAN;
  double threads = NAN;
  double idleNsPerSecond = NAN;     // from schedstat
  double idleTicksPerSecond = NAN;  // utime + stime, in USER_HZ ticks
  std::vector<double> latencyMs;
  int latencyMisses = 0;
  double cpuPerMoveUs = NAN;       // from schedstat, the idle cost taken out
  double cpuPerMoveTicksUs = NAN;  // the same from utime + stime
  bool moveStatesRight = true;
  double startupRoundTrips = NAN;  // before the loop first waits for events
  double startupInstructions = NAN;
  double startupBeforeMain = NAN;
  double startupFontConfig = NAN;
  double startupFontOpen = NAN;
  double instructionsPerTick = NAN;
  double instructionsPerMoveInside = NAN;
  double instructionsPerMoveOutside = NAN;
  double allocationsPerTick = NAN;
  double allocationsPerMove = NAN;
  double writesPerTick = NAN;
  double writesPerMove = NAN;
  double wakeupsPerMove = NAN;
  std::uint64_t countedTicks = 0;
  double syscallsPerTick = NAN;
  double syscallsPerMove = NAN;
  Counts idleSyscalls;  // over the traced idle span
  double tracedTicks = 0;
};

// A program to measure, with its own X server and a connection to it.
struct Contender {
  std::string name;
  std::string path;
  XServer server;
  Screen screen{server.display()};
  Result result;
  Contender(std::string n, std::string p) : name(std::move(n)), path(std::move(p)) {}
};

void require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// One start: from the spawn until the disc's centre is red on the screen.
void measureStart(Contender& c, bool record) {
  c.screen.move(kParkX, kParkY);
  c.screen.sync();
  Process process({c.path}, c.server.display());
  const auto painted = c.screen.awaitPixel(kCentreX, kCentreY, kCentreRed, Seconds(20));
  require(painted.has_value(), c.name + ": the disc did not appear within 20 s");
  const long hwm = statusKiB(process.pid(), "VmHWM");
  const long pss = pssKiB(process.pid());
  if (record) {
    c.result.startupMs.push_back(millisecondsBetween(process.started(), *painted));
    c.result.hwmAtPaintKiB.push_back(static_cast<double>(hwm));
    c.result.pssAtPaintKiB.push_back(static_cast<double>(pss));
  }
  process.terminate();
  require(c.screen.awaitPixelNot(kCentreX, kCentreY, kCentreRed, Seconds(5)).has_value(),
          c.name + ": the window stayed on the screen after the program ended");
}

// Maximised on a big screen, with no window manager: the window covers the screen, the
// picture at its place near the top-left. Measured from the spawn until the disc's centre
// is red and the far corner shows the background, which the program paints last.
struct BigScreen {
  const char* label;  // "4K", "8K"
  int width, height;
};
constexpr BigScreen kBigScreens[] = {{"4K", 3840, 2160}, {"8K", 7680, 4320}};
constexpr Rgb kFace{240, 240, 240};

struct MaximisedResult {
  std::vector<double> paintMs, hwmKiB, pssKiB;
};

struct BigContender {
  std::string name, path;
  XServer server;
  Screen screen{server.display()};
  MaximisedResult result;
  BigContender(std::string n, std::string p, const BigScreen& size)
      : name(std::move(n)),
        path(std::move(p)),
        server(std::to_string(size.width) + "x" + std::to_string(size.height) + "x24") {}
};

void measureMaximisedStart(BigContender& c, const BigScreen& size, bool record) {
  const int centreX = kCentreX - kClientX;
  const int centreY = kCentreY - kClientY;
  c.screen.move(size.width / 2, size.height / 2);
  c.screen.sync();
  Process process({c.path, "-maximized"}, c.server.display());
  const auto centre = c.screen.awaitPixel(centreX, centreY, kCentreRed, Seconds(30));
  require(centre.has_value(), c.name + ": the disc did not appear maximised within 30 s");
  const auto corner = c.screen.awaitPixel(size.width - 1, size.height - 1, kFace, Seconds(30));
  require(corner.has_value(), c.name + ": the maximised window's far corner was not painted");
  const long hwm = statusKiB(process.pid(), "VmHWM");
  const long pss = pssKiB(process.pid());
  if (record) {
    c.result.paintMs.push_back(millisecondsBetween(process.started(), std::max(*centre, *corner)));
    c.result.hwmKiB.push_back(static_cast<double>(hwm));
    c.result.pssKiB.push_back(static_cast<double>(pss));
  }
  process.terminate();
  require(c.screen.awaitPixelNot(centreX, centreY, kCentreRed, Seconds(5)).has_value(),
          c.name + ": the maximised window stayed on the screen after the program ended");
}

// Program, floor and true floor on a screen of that size each, taking turns.
std::vector<MaximisedResult> measureMaximised(const Options& o, const BigScreen& size) {
  std::vector<std::unique_ptr<BigContender>> all;
  all.push_back(std::make_unique<BigContender>("program", o.program, size));
  all.push_back(std::make_unique<BigContender>("floor", o.floor, size));
  all.push_back(std::make_unique<BigContender>("true floor", o.trueFloor, size));
  for (auto& c : all) measureMaximisedStart(*c, size, false);
  for (int i = 0; i < o.maximisedStarts; ++i) {
    for (std::size_t k = 0; k < all.size(); ++k) {
      measureMaximisedStart(*all[(k + static_cast<std::size_t>(i)) % all.size()], size, true);
    }
  }
  std::vector<MaximisedResult> results;
  for (auto& c : all) results.push_back(c->result);
  return results;
}

// A run of a program that the later phases share, started with the pointer off the
// window and measured from its first paint.
struct Session {
  Contender& contender;
  std::unique_ptr<Process> process;
  Clock::time_point painted;

  explicit Session(Contender& c) : contender(c) {
    c.screen.move(kParkX, kParkY);
    c.screen.sync();
    process = std::make_unique<Process>(std::vector<std::string>{c.path}, c.server.display());
    const auto seen = c.screen.awaitPixel(kCentreX, kCentreY, kCentreRed, Seconds(20));
    require(seen.has_value(), c.name + ": the disc did not appear within 20 s");
    painted = *seen;
  }
  [[nodiscard]] pid_t pid() const { return process->pid(); }
  [[nodiscard]] Result& result() const { return contender.result; }
};

double nsPerSecond(const CpuSample& from, const CpuSample& to) {
  return static_cast<double>(to.runNs - from.runNs) / Seconds(to.when - from.when).count();
}

Clock::duration toDuration(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
}

// Idle: nothing happens for idleSeconds, from a second after the last first paint, for
// everyone at once (the bare timer loop too), so that whatever else the machine does
// falls on all alike. The peak memory is read on the way.
void measureIdle(std::vector<Session*> sessions, const Options& o, double* timerLoopNs) {
  Process timerLoop({o.timerLoop}, {});
  Clock::time_point begin = Clock::now();
  for (const Session* s : sessions) begin = std::max(begin, s->painted + std::chrono::seconds(1));
  sleepUntil(begin);
  std::vector<CpuSample> before;
  for (const Session* s : sessions) before.push_back(cpuOf(s->pid()));
  const CpuSample loopBefore = cpuOf(timerLoop.pid());
  const auto end = begin + toDuration(o.idleSeconds);

  std::vector<Session*> byPeakTime = sessions;
  std::sort(byPeakTime.begin(), byPeakTime.end(),
            [](const Session* a, const Session* b) { return a->painted < b->painted; });
  for (Session* s : byPeakTime) {
    sleepUntil(s->painted + toDuration(o.peakAfterSeconds));
    s->result().hwmAfterKiB = static_cast<double>(statusKiB(s->pid(), "VmHWM"));
    s->result().rssAfterKiB = static_cast<double>(statusKiB(s->pid(), "VmRSS"));
  }
  sleepUntil(end);
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const CpuSample after = cpuOf(sessions[i]->pid());
    Result& r = sessions[i]->result();
    r.idleNsPerSecond = nsPerSecond(before[i], after);
    r.idleTicksPerSecond = static_cast<double>(after.clockTicks - before[i].clockTicks) /
                           Seconds(after.when - before[i].when).count();
    r.threads = static_cast<double>(threadCount(sessions[i]->pid()));
  }
  *timerLoopNs = nsPerSecond(loopBefore, cpuOf(timerLoop.pid()));
}

// Hover latency: on and off the disc at random moments, the same moments for everyone.
void measureLatency(Session& s, const Options& o) {
  Contender& c = s.contender;
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> pause(0, 100);
  std::uniform_int_distribution<int> index(0, 10000);
  for (int i = 0; i < o.latencyMoves; ++i) {
    sleepFor(Seconds(pause(random) / 1000.0));
    const bool on = i % 2 == 0;
    const Point p = on ? insideImage(index(random)) : onBackground(index(random));
    const auto moved = Clock::now();
    c.screen.move(p.x, p.y);
    const auto seen =
        c.screen.awaitPixel(kProbeX, kProbeY, on ? kProbeHover : kProbeNormal, Seconds(2));
    if (seen) {
      c.result.latencyMs.push_back(millisecondsBetween(moved, *seen));
    } else {
      ++c.result.latencyMisses;
    }
  }
}

// Moves at a steady pace, each flushed on its own as a pointer would send them; returns
// once the server has handled them all.
void sendMoves(Screen& screen, int count, Point (*where)(int), Seconds spacing) {
  auto next = Clock::now();
  for (int i = 0; i < count; ++i) {
    const Point p = where(i);
    screen.move(p.x, p.y);
    next += std::chrono::duration_cast<Clock::duration>(spacing);
    sleepUntil(next);
  }
  screen.sync();
}

// Waits until the process has worked off what it was sent: over 100 ms its CPU time grows
// no faster than when idle. Returns the sample taken where it went quiet.
CpuSample settle(pid_t pid, double idleNsPerSecond) {
  CpuSample last = cpuOf(pid);
  for (int i = 0; i < 30; ++i) {
    sleepFor(Seconds(0.1));
    const CpuSample now = cpuOf(pid);
    const double allowed = 3 * idleNsPerSecond * 0.1 + 100e3;
    if (static_cast<double>(now.runNs - last.runNs) <= allowed) return last;
    last = now;
  }
  return last;
}

// CPU per move: moves inside Image1, then on the background, each side checked by the
// picture it leaves up. The idle cost over the same span is taken out.
void measureMoves(Session& s, const Options& o) {
  Contender& c = s.contender;
  Result& r = c.result;
  c.screen.move(kParkX, kParkY);
  c.screen.sync();
  sleepFor(Seconds(0.2));
  const Seconds spacing(o.moveSpacingSeconds);
  const CpuSample before = settle(s.pid(), r.idleNsPerSecond);
  sendMoves(c.screen, o.moves, insideImage, spacing);
  settle(s.pid(), r.idleNsPerSecond);
  const bool hoverUp =
      c.screen.awaitPixel(kProbeX, kProbeY, kProbeHover, Seconds(1)).has_value();
  sendMoves(c.screen, o.moves, onBackground, spacing);
  const CpuSample after = settle(s.pid(), r.idleNsPerSecond);
  const bool normalUp =
      c.screen.awaitPixel(kProbeX, kProbeY, kProbeNormal, Seconds(1)).has_value();
  r.moveStatesRight = hoverUp && normalUp;
  const double span = Seconds(after.when - before.when).count();
  const double moves = 2.0 * o.moves;
  r.cpuPerMoveUs =
      (static_cast<double>(after.runNs - before.runNs) - r.idleNsPerSecond * span) / 1e3 / moves;
  const double tickNs = 1e9 / static_cast<double>(clockTicksPerSecond());
  r.cpuPerMoveTicksUs = (static_cast<double>(after.clockTicks - before.clockTicks) -
                         r.idleTicksPerSecond * span) *
                        tickNs / 1e3 / moves;
}

std::uint64_t total(const Counts& counts) {
  std::uint64_t sum = 0;
  for (const auto& [name, n] : counts) sum += n;
  return sum;
}
std::uint64_t waitsIn(const Counts& counts) {
  std::uint64_t sum = 0;
  for (const char* name : {"poll", "ppoll", "epoll_wait", "epoll_pwait", "select", "pselect6",
                           "restart_syscall"}) {
    if (const auto it = counts.find(name); it != counts.end()) sum += it->second;
  }
  return sum;
}

// System calls per tick and per move, counted by strace: an idle span, then moves inside
// Image1 while the hover picture is up. strace slows the process, not what it calls.
void measureSyscalls(Session& s, const Options& o, const std::string& dir) {
  Contender& c = s.contender;
  Result& r = c.result;
  c.screen.move(kParkX, kParkY);
  c.screen.sync();
  sleepFor(Seconds(0.2));
  {
    SyscallCounter counter(s.pid(), dir + "/idle.strace");
    sleepFor(Seconds(o.traceSeconds));
    r.idleSyscalls = counter.stop();
  }
  // With nothing else happening the loop waits once a tick (a wait that strace broke
  // into resumes as restart_syscall).
  r.tracedTicks = static_cast<double>(waitsIn(r.idleSyscalls));
  require(r.tracedTicks > 0, c.name + ": no wait in the event loop was seen");
  r.syscallsPerTick = static_cast<double>(total(r.idleSyscalls)) / r.tracedTicks;

  const Point first = insideImage(0);
  c.screen.move(first.x, first.y);
  require(c.screen.awaitPixel(kProbeX, kProbeY, kProbeHover, Seconds(5)).has_value(),
          c.name + ": the picture did not switch under strace");
  SyscallCounter counter(s.pid(), dir + "/moves.strace");
  const auto began = Clock::now();
  sendMoves(c.screen, 2 * o.tracedMoves, insideImage, Seconds(0.001));
  sleepFor(Seconds(0.3));
  const double elapsed = Seconds(Clock::now() - began).count();
  const Counts moving = counter.stop();
  // Ticks go on meanwhile, at their idle cost.
  const double ticks = elapsed / 0.05;
  r.syscallsPerMove =
      (static_cast<double>(total(moving)) - ticks * r.syscallsPerTick) / (2.0 * o.tracedMoves);
}

// Round trips from the start until the loop first waits, counted in a trace of one start.
void measureRoundTrips(Contender& c, const std::filesystem::path& dir) {
  c.screen.move(kParkX, kParkY);
  c.screen.sync();
  const int waits = startupRoundTrips(
      c.path, c.server.display(),
      [&] {
        require(c.screen.awaitPixel(kCentreX, kCentreY, kCentreRed, Seconds(20)).has_value(),
                c.name + ": the disc did not appear under strace");
      },
      (dir / (c.name + "-startup.strace")).string());
  require(waits >= 0, c.name + ": the start-up trace holds no wait of the event loop");
  c.result.startupRoundTrips = waits;
  require(c.screen.awaitPixelNot(kCentreX, kCentreY, kCentreRed, Seconds(5)).has_value(),
          c.name + ": the window stayed on the screen after the traced start");
}

// Instructions in the steady state, which callgrind counts the same from run to run.
void measureInstructions(const Contender& c, const std::string& dir, const Options& o,
                         Result& r) {
  Screen screen(c.server.display());
  screen.move(kParkX, kParkY);
  screen.sync();
  CallgrindRun run(c.path, c.server.display(), dir);
  require(screen.awaitPixel(kCentreX, kCentreY, kCentreRed, Seconds(180)).has_value(),
          c.name + ": the disc did not appear under callgrind within 180 s");
  // From exec to the first paint (and the few ticks until it was seen), with what the
  // usual suspects cost inside it.
  const Profile startup = run.dump();
  r.startupInstructions = static_cast<double>(startup.instructions);
  r.startupBeforeMain =
      static_cast<double>(startup.instructions - startup.inclusiveOf({"main"}));
  r.startupFontConfig = static_cast<double>(startup.inclusiveOf(
      {"FcInit", "FcConfigParseAndLoadFromMemory", "FcConfigBuildFonts"}));
  r.startupFontOpen = static_cast<double>(
      startup.inclusiveOf({"FcFontMatch", "FT_New_Face", "FT_Set_Char_Size", "FT_Set_Pixel_Sizes"}));
  sleepFor(Seconds(1));

  run.zero();
  sleepFor(Seconds(o.countSeconds));
  const Profile idle = run.dump();
  // With nothing else happening the loop waits once a tick.
  require(idle.waits() > 0, c.name + ": no wait in the event loop was counted");
  r.countedTicks = idle.waits();
  const double ticks = static_cast<double>(idle.waits());
  r.instructionsPerTick = static_cast<double>(idle.instructions) / ticks;
  r.allocationsPerTick = static_cast<double>(idle.allocations()) / ticks;
  r.writesPerTick = static_cast<double>(idle.socketWrites()) / ticks;

  // Moves that change nothing: inside while the hover picture is up, outside while the
  // normal one is. The ticks meanwhile are taken out at their idle cost; whatever else
  // the loop does for an event is the move's.
  struct MoveCost {
    double instructions, allocations, writes, wakeups;
  };
  const auto movesCost = [&](Point (*where)(int), Rgb shown) {
    const Point first = where(o.countedMoves);
    screen.move(first.x, first.y);
    require(screen.awaitPixel(kProbeX, kProbeY, shown, Seconds(20)).has_value(),
            c.name + ": the picture did not switch under callgrind");
    sleepFor(Seconds(0.3));
    run.zero();
    const auto began = Clock::now();
    sendMoves(screen, o.countedMoves, where, Seconds(0.001));
    sleepFor(Seconds(0.5));
    // The ticks in the span, from its length: off by one at most, a few instructions a move.
    const double spanTicks = Seconds(Clock::now() - began).count() / 0.05;
    const Profile p = run.dump();
    const double moves = o.countedMoves;
    return MoveCost{
        (static_cast<double>(p.instructions) - spanTicks * r.instructionsPerTick) / moves,
        (static_cast<double>(p.allocations()) - spanTicks * r.allocationsPerTick) / moves,
        (static_cast<double>(p.socketWrites()) - spanTicks * r.writesPerTick) / moves,
        (static_cast<double>(p.waits()) - spanTicks) / moves};
  };
  const MoveCost in = movesCost(insideImage, kProbeHover);
  const MoveCost out = movesCost(onBackground, kProbeNormal);
  r.instructionsPerMoveInside = in.instructions;
  r.instructionsPerMoveOutside = out.instructions;
  r.allocationsPerMove = (in.allocations + out.allocations) / 2;
  r.writesPerMove = (in.writes + out.writes) / 2;
  r.wakeupsPerMove = (in.wakeups + out.wakeups) / 2;
  run.stop();
}

double timerLoopInstructions(const std::string& path, const std::string& dir,
                             const Options& o) {
  CallgrindRun run(path, {}, dir);
  sleepFor(Seconds(2));
  run.zero();
  sleepFor(Seconds(o.countSeconds));
  const Profile idle = run.dump();
  run.stop();
  return idle.waits()
             ? static_cast<double>(idle.instructions) / static_cast<double>(idle.waits())
             : NAN;
}

// --- the report ----------------------------------------------------------------------

std::string number(double v, int decimals) {
  if (std::isnan(v)) return "-";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return buffer;
}
std::string jsonNumber(double v) { return std::isnan(v) ? "null" : number(v, 4); }
double ratio(double a, double b) { return b > 0 ? a / b : NAN; }

// Which program a row's target holds the program against.
enum class Against { Floor, TrueFloor };

struct Row {
  std::string label;
  double program, floor, trueFloor, twin;  // NAN where not measured
  int decimals;
  double limit;  // the most program / reference may be; NAN: no target
  std::string key;
  Against against = Against::Floor;
};

std::string syscallSummary(const Result& r) {
  std::ostringstream out;
  for (const auto& [name, n] : r.idleSyscalls) {
    out << " " << name << " " << number(static_cast<double>(n) / r.tracedTicks, 2);
  }
  return out.str();
}

int run(const Options& o) {
  const FontSet fonts = fontSet();
  const auto began = Clock::now();
  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("hover-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  struct Cleanup {
    std::filesystem::path dir;
    ~Cleanup() { std::filesystem::remove_all(dir); }
  } cleanup{work};

  Contender program("program", o.program);
  Contender floor("floor", o.floor);
  Contender twin("floor copy", o.floor);
  Contender truth("true floor", o.trueFloor);
  std::vector<Contender*> everyone{&program, &floor, &twin, &truth};
  std::unique_ptr<Contender> everywhere;
  if (!o.trueFloorEverywhere.empty()) {
    everywhere = std::make_unique<Contender>("true floor, every font dir", o.trueFloorEverywhere);
    everyone.push_back(everywhere.get());
  }
  std::cerr << "X servers: program " << program.server.display() << ", floor "
            << floor.server.display() << ", floor copy " << twin.server.display()
            << ", true floor " << truth.server.display() << "\n";

  if (o.maximisedOnly) {
    std::printf("%-30s %10s %10s %10s %7s %7s\n", "", "program", "floor", "true fl.", "/floor",
                "/true");
    for (const BigScreen& size : kBigScreens) {
      const std::vector<MaximisedResult> r = measureMaximised(o, size);
      const auto line = [&](const std::string& label, auto field, int decimals) {
        const double a = median(r[0].*field), b = median(r[1].*field), c = median(r[2].*field);
        std::printf("%-30s %10s %10s %10s %7s %7s\n", (std::string(size.label) + label).c_str(),
                    number(a, decimals).c_str(), number(b, decimals).c_str(),
                    number(c, decimals).c_str(), number(ratio(a, b), 2).c_str(),
                    number(ratio(a, c), 2).c_str());
      };
      line(" first paint (ms)", &MaximisedResult::paintMs, 1);
      line(" VmHWM (KiB)", &MaximisedResult::hwmKiB, 0);
      line(" PSS (KiB)", &MaximisedResult::pssKiB, 0);
    }
    std::printf("starts: %d each\n%s\n", o.maximisedStarts, describe(fonts).c_str());
    return 0;
  }
  std::cerr << "start-up: " << o.starts << " starts each, after one to warm up\n";
  for (Contender* c : everyone) measureStart(*c, false);
  for (int i = 0; i < o.starts; ++i) {
    // Whoever goes first changes each round, so drift on the machine favours no one.
    for (std::size_t k = 0; k < everyone.size(); ++k) {
      measureStart(*everyone[(k + static_cast<std::size_t>(i)) % everyone.size()], true);
    }
  }

  for (Contender* c : {&program, &floor, &truth}) measureRoundTrips(*c, work);

  if (o.startupOnly) {
    const Result& p = program.result;
    const Result& f = floor.result;
    const Result& u = truth.result;
    const Result& t = twin.result;
    std::printf("%-28s %10s %10s %10s %7s %7s %6s\n", "", "program", "floor", "true fl.", "/floor",
                "/true", "noise");
    const auto line = [](const char* label, double a, double b, double c, double d, int decimals) {
      std::printf("%-28s %10s %10s %10s %7s %7s %6s\n", label, number(a, decimals).c_str(),
                  number(b, decimals).c_str(), number(c, decimals).c_str(),
                  number(ratio(a, b), 2).c_str(), number(ratio(a, c), 2).c_str(),
                  number(ratio(d, b), 2).c_str());
    };
    line("start-up min (ms)", minOf(p.startupMs), minOf(f.startupMs), minOf(u.startupMs), minOf(t.startupMs), 2);
    line("start-up median (ms)", median(p.startupMs), median(f.startupMs), median(u.startupMs), median(t.startupMs), 2);
    line("VmHWM at first paint (KiB)", median(p.hwmAtPaintKiB), median(f.hwmAtPaintKiB), median(u.hwmAtPaintKiB), median(t.hwmAtPaintKiB), 0);
    line("PSS at first paint (KiB)", median(p.pssAtPaintKiB), median(f.pssAtPaintKiB), median(u.pssAtPaintKiB), median(t.pssAtPaintKiB), 0);
    line("round trips to the loop", p.startupRoundTrips, f.startupRoundTrips, u.startupRoundTrips, NAN, 0);
    if (everywhere) {
      const Result& e = everywhere->result;
      line("start-up median, every dir", median(p.startupMs), median(f.startupMs), median(e.startupMs), NAN, 2);
      line("VmHWM at paint, every dir", median(p.hwmAtPaintKiB), median(f.hwmAtPaintKiB), median(e.hwmAtPaintKiB), NAN, 0);
    }
    std::printf("starts: %zu each\n%s\n", p.startupMs.size(), describe(fonts).c_str());
    return 0;
  }

  std::cerr << "memory and idle CPU, " << o.idleSeconds << " s\n";
  double timerLoopNs = NAN;
  {
    Session programRun(program), floorRun(floor), twinRun(twin), truthRun(truth);
    measureIdle({&programRun, &floorRun, &twinRun, &truthRun}, o, &timerLoopNs);
    std::cerr << "hover latency\n";
    for (Session* s : {&programRun, &floorRun, &twinRun}) measureLatency(*s, o);
    std::cerr << "CPU per move\n";
    for (Session* s : {&programRun, &floorRun, &twinRun}) measureMoves(*s, o);
    std::cerr << "system calls (strace)\n";
    for (Session* s : {&programRun, &floorRun}) {
      const std::filesystem::path dir = work / ("strace-" + std::to_string(s->pid()));
      std::filesystem::create_directories(dir);
      measureSyscalls(*s, o, dir);
    }
  }

  std::vector<std::vector<MaximisedResult>> maximised;
  for (const BigScreen& size : kBigScreens) {
    std::cerr << "maximised on a " << size.width << "x" << size.height << " screen: "
              << o.maximisedStarts << " starts each, after one to warm up\n";
    maximised.push_back(measureMaximised(o, size));
  }

  std::cerr << "instructions (callgrind)\n";
  // Counts do not depend on timing, so the three run side by side.
  for (const char* dir : {"program", "floor", "truth", "timer"}) std::filesystem::create_directories(work / dir);
  auto programCount = std::async(std::launch::async, [&] {
    measureInstructions(program, work / "program", o, program.result);
  });
  auto floorCount = std::async(std::launch::async, [&] {
    measureInstructions(floor, work / "floor", o, floor.result);
  });
  auto truthCount = std::async(std::launch::async, [&] {
    measureInstructions(truth, work / "truth", o, truth.result);
  });
  auto timerCount = std::async(std::launch::async, [&] {
    return timerLoopInstructions(o.timerLoop, work / "timer", o);
  });
  programCount.get();
  floorCount.get();
  truthCount.get();
  const double timerLoopIr = timerCount.get();

  const Result& p = program.result;
  const Result& f = floor.result;
  const Result& t = twin.result;
  const Result& u = truth.result;
  constexpr double X = NAN;
  constexpr Against F = Against::Floor;
  constexpr Against T = Against::TrueFloor;
  std::vector<Row> rows = {
      {"start-up min (ms)", minOf(p.startupMs), minOf(f.startupMs), minOf(u.startupMs), minOf(t.startupMs), 2, X, "startup_min_ms", T},
      {"start-up median (ms)", median(p.startupMs), median(f.startupMs), median(u.startupMs), median(t.startupMs), 2, 1.2, "startup_median_ms", T},
      {"start-up max (ms)", maxOf(p.startupMs), maxOf(f.startupMs), maxOf(u.startupMs), maxOf(t.startupMs), 2, X, "startup_max_ms", T},
      {"VmHWM at first paint (KiB)", median(p.hwmAtPaintKiB), median(f.hwmAtPaintKiB), median(u.hwmAtPaintKiB), median(t.hwmAtPaintKiB), 0, 1.5, "hwm_paint_kib", T},
      {"PSS at first paint (KiB)", median(p.pssAtPaintKiB), median(f.pssAtPaintKiB), median(u.pssAtPaintKiB), median(t.pssAtPaintKiB), 0, X, "pss_paint_kib", T},
      {"VmHWM after 5 s (KiB)", p.hwmAfterKiB, f.hwmAfterKiB, u.hwmAfterKiB, t.hwmAfterKiB, 0, 1.5, "hwm_5s_kib", T},
      {"VmRSS after 5 s (KiB)", p.rssAfterKiB, f.rssAfterKiB, u.rssAfterKiB, t.rssAfterKiB, 0, 1.3, "rss_5s_kib", T},
      {"idle CPU (us/s, schedstat)", p.idleNsPerSecond / 1e3, f.idleNsPerSecond / 1e3, u.idleNsPerSecond / 1e3, t.idleNsPerSecond / 1e3, 1, 1.0, "idle_us_per_s", F},
      {"idle utime+stime (ticks/s)", p.idleTicksPerSecond, f.idleTicksPerSecond, u.idleTicksPerSecond, t.idleTicksPerSecond, 2, X, "idle_ticks_per_s", F},
      {"hover latency median (ms)", median(p.latencyMs), median(f.latencyMs), X, median(t.latencyMs), 2, 1.1, "latency_median_ms", F},
      {"hover latency p95 (ms)", percentile(p.latencyMs, 0.95), percentile(f.latencyMs, 0.95), X, percentile(t.latencyMs, 0.95), 2, X, "latency_p95_ms", F},
      {"hover latency max (ms)", maxOf(p.latencyMs), maxOf(f.latencyMs), X, maxOf(t.latencyMs), 2, 1.1, "latency_max_ms", F},
      {"CPU per move (us, schedstat)", p.cpuPerMoveUs, f.cpuPerMoveUs, X, t.cpuPerMoveUs, 2, 1.1, "cpu_per_move_us", F},
      {"CPU per move (us, utime+stime)", p.cpuPerMoveTicksUs, f.cpuPerMoveTicksUs, X, t.cpuPerMoveTicksUs, 2, X, "cpu_per_move_ticks_us", F},
  };
  for (std::size_t i = 0; i < std::size(kBigScreens); ++i) {
    const std::string size = kBigScreens[i].label;
    const std::string key = size == "4K" ? "max4k_" : "max8k_";
    const MaximisedResult& mp = maximised[i][0];
    const MaximisedResult& mf = maximised[i][1];
    const MaximisedResult& mu = maximised[i][2];
    rows.push_back({size + " maximised: first paint (ms)", median(mp.paintMs), median(mf.paintMs), median(mu.paintMs), X, 1, size == "8K" ? 1.5 : X, key + "paint_ms", F});
    rows.push_back({size + " maximised: VmHWM (KiB)", median(mp.hwmKiB), median(mf.hwmKiB), median(mu.hwmKiB), X, 0, size == "8K" ? 2.0 : X, key + "hwm_kib", F});
    rows.push_back({size + " maximised: PSS (KiB)", median(mp.pssKiB), median(mf.pssKiB), median(mu.pssKiB), X, 0, X, key + "pss_kib", F});
  }
  const std::vector<Row> counted = {
      {"round trips before the loop", p.startupRoundTrips, f.startupRoundTrips, u.startupRoundTrips, X, 0, X, "startup_round_trips"},
      {"start-up instructions (M)", p.startupInstructions / 1e6, f.startupInstructions / 1e6, u.startupInstructions / 1e6, X, 2, X, "startup_mir"},
      {"  before main (M)", p.startupBeforeMain / 1e6, f.startupBeforeMain / 1e6, u.startupBeforeMain / 1e6, X, 2, X, "startup_before_main_mir"},
      {"  in font configuration (M)", p.startupFontConfig / 1e6, f.startupFontConfig / 1e6, u.startupFontConfig / 1e6, X, 2, X, "startup_fcinit_mir"},
      {"  in matching, opening fonts (M)", p.startupFontOpen / 1e6, f.startupFontOpen / 1e6, u.startupFontOpen / 1e6, X, 2, X, "startup_font_open_mir"},
      {"instructions per tick", p.instructionsPerTick, f.instructionsPerTick, X, X, 0, X, "ir_per_tick"},
      {"instructions per move inside", p.instructionsPerMoveInside, f.instructionsPerMoveInside, X, X, 0, X, "ir_per_move_inside"},
      {"instructions per move outside", p.instructionsPerMoveOutside, f.instructionsPerMoveOutside, X, X, 0, X, "ir_per_move_outside"},
      {"allocations per tick", p.allocationsPerTick, f.allocationsPerTick, X, X, 2, X, "allocs_per_tick"},
      {"allocations per move", p.allocationsPerMove, f.allocationsPerMove, X, X, 2, X, "allocs_per_move"},
      {"socket writes per tick", p.writesPerTick, f.writesPerTick, X, X, 2, X, "writes_per_tick"},
      {"socket writes per move", p.writesPerMove, f.writesPerMove, X, X, 2, X, "writes_per_move"},
      {"loop wake-ups per move", p.wakeupsPerMove, f.wakeupsPerMove, X, X, 2, X, "wakeups_per_move"},
      {"system calls per tick", p.syscallsPerTick, f.syscallsPerTick, X, X, 2, X, "syscalls_per_tick"},
      {"system calls per move", p.syscallsPerMove, f.syscallsPerMove, X, X, 2, X, "syscalls_per_move"},
      {"threads", p.threads, f.threads, u.threads, t.threads, 0, X, "threads"},
  };
  rows.insert(rows.end(), counted.begin(), counted.end());
  if (everywhere) {
    // The program against the true floor as it was, which asked every font directory.
    const Result& e = everywhere->result;
    rows.push_back({"start-up median, every dir (ms)", median(p.startupMs), median(f.startupMs), median(e.startupMs), X, 2, X, "startup_median_ms_every_dir", T});
    rows.push_back({"VmHWM at paint, every dir (KiB)", median(p.hwmAtPaintKiB), median(f.hwmAtPaintKiB), median(e.hwmAtPaintKiB), X, 0, X, "hwm_paint_kib_every_dir", T});
  }

  std::ostringstream table;
  char line[256];
  const char* format = "%-34s %10s %10s %10s %7s %7s %-8s %-6s %6s\n";
  std::snprintf(line, sizeof line, format, "", "program", "floor", "true fl.", "/floor", "/true",
                "target", "", "noise");
  table << line;
  bool allMet = true;
  std::ostringstream jp, jf, ju, jr, jt, jn;
  const auto add = [](std::ostringstream& out, const std::string& key, double v) {
    out << (out.tellp() > 0 ? "," : "") << key << jsonNumber(v);
  };
  for (const Row& row : rows) {
    const double r = ratio(row.program, row.floor);
    const double rt = ratio(row.program, row.trueFloor);
    std::string target;
    std::string verdict;
    if (!std::isnan(row.limit)) {
      const double judged = row.against == Against::Floor ? r : rt;
      // Judged as printed, so that 1.20 against "<=1.2" reads as met.
      const bool met = !std::isnan(judged) && std::round(judged * 100) / 100 <= row.limit;
      allMet = allMet && met;
      target = std::string(row.against == Against::Floor ? "F" : "T") + "<=" + number(row.limit, 1);
      // A smoke run's counts are too small to stand for anything.
      verdict = o.smoke ? "-" : met ? "met" : "MISSED";
    }
    const double noise = ratio(row.twin, row.floor);
    std::snprintf(line, sizeof line, format, row.label.c_str(),
                  number(row.program, row.decimals).c_str(),
                  number(row.floor, row.decimals).c_str(),
                  number(row.trueFloor, row.decimals).c_str(), number(r, 2).c_str(),
                  number(rt, 2).c_str(), target.c_str(), verdict.c_str(), number(noise, 2).c_str());
    table << line;
    const std::string key = "\"" + row.key + "\":";
    add(jp, key, row.program);
    add(jf, key, row.floor);
    if (!std::isnan(row.trueFloor)) {
      add(ju, key, row.trueFloor);
      add(jt, key, rt);
    }
    add(jr, key, r);
    if (!std::isnan(noise)) add(jn, key, noise);
  }
  std::snprintf(line, sizeof line, "%-32s %11s %11s\n", "bare 50 ms timer loop (us/s)", "",
                number(timerLoopNs / 1e3, 1).c_str());
  table << line;
  std::snprintf(line, sizeof line, "%-32s %11s %11s\n", "bare timer loop instr. per tick", "",
                number(timerLoopIr, 0).c_str());
  table << line;

  utsname machine{};
  uname(&machine);
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int usable = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                          : static_cast<int>(cores);
  const double seconds = Seconds(Clock::now() - began).count();
  std::cout << table.str();
  std::cout << "target F: against the floor; T: against the true floor (the floor that also "
               "finds the font and reads its height)\n";
  std::cout << "noise: a second copy of the floor / the floor, measured alongside\n";
  if (o.smoke) std::cout << "smoke run: the figures are not judged against the targets\n";
  std::cout << describe(fonts) << "\n";
  std::cout << "system calls per idle tick: program" << syscallSummary(p) << "; floor"
            << syscallSummary(f) << "\n";
  std::cout << "samples: starts " << p.startupMs.size() << " each; latency " << p.latencyMs.size()
            << " / " << f.latencyMs.size() << " / " << t.latencyMs.size() << " (missed "
            << p.latencyMisses << " / " << f.latencyMisses << " / " << t.latencyMisses
            << "); moves " << o.moves << " in + " << o.moves << " out; counted ticks "
            << p.countedTicks << " / " << f.countedTicks << "\n";
  if (!p.moveStatesRight || !f.moveStatesRight || !t.moveStatesRight) {
    std::cout << "warning: a series of moves did not leave the picture it should\n";
  }
  std::cout << "machine: " << cores << " cores (" << usable << " of them for this run), "
            << machine.machine << ", Linux "
            << machine.release << "; the run took " << number(seconds, 0) << " s"
            << (o.smoke ? " (smoke run: reduced counts)" : "") << "\n";
  std::cout << "BENCH {\"smoke\":" << (o.smoke ? "true" : "false")
            << ",\"nproc\":" << cores
            << ",\"cores_used\":" << usable
            << ",\"seconds\":" << number(seconds, 1)
            << ",\"font_faces\":" << fonts.faces
            << ",\"largest_font_cache_bytes\":" << fonts.largestCacheBytes
            << ",\"all_targets_met\":" << (o.smoke ? "null" : allMet ? "true" : "false")
            << ",\"program\":{"
            << jp.str() << "},\"floor\":{" << jf.str() << "},\"ratio\":{" << jr.str()
            << "},\"true_floor\":{" << ju.str() << "},\"ratio_true\":{" << jt.str()
            << "},\"noise\":{" << jn.str() << "},\"timer_loop_us_per_s\":"
            << jsonNumber(timerLoopNs / 1e3)
            << ",\"timer_loop_ir_per_tick\":" << jsonNumber(timerLoopIr)
            << ",\"latency_misses\":[" << p.latencyMisses << "," << f.latencyMisses << ","
            << t.latencyMisses << "],\"move_states_ok\":"
            << (p.moveStatesRight && f.moveStatesRight && t.moveStatesRight ? "true" : "false")
            << "}\n";
  return 0;
}

int usage() {
  std::cerr << "usage: hover_bench --program PATH --floor PATH --true-floor PATH "
               "--timer-loop PATH [--true-floor-every-dir PATH] [--smoke]\n"
               "                   [--startup-only | --maximised-only] [--starts N]\n";
  return 2;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  bench::Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--program" && hasValue) {
      o.program = argv[++i];
    } else if (arg == "--floor" && hasValue) {
      o.floor = argv[++i];
    } else if (arg == "--true-floor" && hasValue) {
      o.trueFloor = argv[++i];
    } else if (arg == "--true-floor-every-dir" && hasValue) {
      o.trueFloorEverywhere = argv[++i];
    } else if (arg == "--timer-loop" && hasValue) {
      o.timerLoop = argv[++i];
    } else if (arg == "--smoke") {
      o.smoke = true;
    } else if (arg == "--startup-only") {
      o.startupOnly = true;
    } else if (arg == "--starts" && hasValue) {
      o.starts = std::max(1, std::atoi(argv[++i]));
      o.maximisedStarts = o.starts;
    } else if (arg == "--maximised-only") {
      o.maximisedOnly = true;
    } else {
      return bench::usage();
    }
  }
  if (o.program.empty() || o.floor.empty() || o.trueFloor.empty() || o.timerLoop.empty())
    return bench::usage();
  std::vector<std::string> paths{o.program, o.floor, o.trueFloor, o.timerLoop};
  if (!o.trueFloorEverywhere.empty()) paths.push_back(o.trueFloorEverywhere);
  for (const std::string& path : paths) {
    if (!bench::isExecutable(path)) {
      std::cerr << "hover_bench: not an executable: " << path << "\n";
      return 2;
    }
  }
  // Measured against itself the program would look perfect.
  std::error_code same;
  if (std::filesystem::equivalent(o.program, o.floor, same) ||
      std::filesystem::equivalent(o.program, o.trueFloor, same)) {
    std::cerr << "hover_bench: the program to measure is one of the references: " << o.program
              << "\n";
    return 2;
  }
  if (o.smoke) {
    o.starts = 2;
    o.maximisedStarts = 1;
    o.latencyMoves = 4;
    o.moves = 200;
    o.countedMoves = 50;
    o.tracedMoves = 50;
    o.idleSeconds = 1;
    o.peakAfterSeconds = 1;
    o.countSeconds = 0.5;
    o.traceSeconds = 0.5;
  }
  try {
    return bench::run(o);
  } catch (const std::exception& e) {
    std::cerr << "hover_bench: " << e.what() << "\n";
    return 1;
  }
}
