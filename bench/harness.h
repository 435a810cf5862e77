// The benchmark's plumbing on the tests' X kit (tests/support/x): child processes, private X
// servers, reading the screen and moving the pointer through XTest, and what /proc says
// about a process, in the shapes the measurements use.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xtest.h"

namespace bench {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

inline double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}
void sleepFor(Seconds duration);
void sleepUntil(Clock::time_point when);

// A child process, terminated (SIGTERM, then SIGKILL) and reaped by the destructor.
class Process {
 public:
  // argv[0] is the file to run; display, if not empty, becomes DISPLAY. Standard output
  // and error go to logPath, or nowhere if it is empty.
  Process(const std::vector<std::string>& argv, const std::string& display,
          const std::string& logPath = {});

  [[nodiscard]] pid_t pid() const { return process_->pid(); }
  // When the process was started, taken just before the spawn.
  [[nodiscard]] Clock::time_point started() const { return started_; }
  [[nodiscard]] bool running() { return process_->running(); }
  // SIGTERM, a short grace, then SIGKILL. Returns the exit code, 128 + signal if killed.
  int terminate() { return process_->terminate(); }

 private:
  Clock::time_point started_;
  std::unique_ptr<xtest::Process> process_;
};

// A private virtual X server with no window manager: 1280x1024 at 24 bits unless told
// otherwise, and 96 dpi, the density the window is designed for, so nothing is scaled.
class XServer {
 public:
  explicit XServer(const std::string& screen = "1280x1024x24");
  [[nodiscard]] const std::string& display() const { return server_.display(); }

 private:
  xtest::XServer server_;
};

struct Rgb {
  unsigned r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A connection to an X server that reads screen pixels and injects pointer moves.
class Screen {
 public:
  explicit Screen(const std::string& display) : connection_(display) {}

  // One pixel of the root window, as it is on the screen now (one round trip).
  Rgb pixel(int x, int y);
  // Polls the pixel until it equals `wanted` or `timeout` passes; the time of the reply
  // that showed it, or nothing.
  std::optional<Clock::time_point> awaitPixel(int x, int y, Rgb wanted, Seconds timeout);
  std::optional<Clock::time_point> awaitPixelNot(int x, int y, Rgb unwanted, Seconds timeout);
  // An absolute XTest pointer move, sent at once.
  void move(int x, int y);
  // Moves without flushing; flush() or sync() sends them.
  void queueMove(int x, int y) { connection_.queuePointerMove(x, y); }
  void flush() { connection_.flush(); }
  // Waits until the server has handled every request sent so far.
  void sync() { connection_.sync(); }

 private:
  xtest::Connection connection_;
};

// What the kernel counts for a process, summed over its threads.
struct CpuSample {
  long clockTicks = 0;         // utime + stime from /proc/PID/stat, in USER_HZ ticks
  std::uint64_t runNs = 0;     // time on a CPU from /proc/PID/task/*/schedstat, in ns
  Clock::time_point when;
};
CpuSample cpuOf(pid_t pid);
long clockTicksPerSecond();
// A field of /proc/PID/status in kB (VmHWM, VmRSS), or -1.
long statusKiB(pid_t pid, const std::string& field);
// The proportional set size from /proc/PID/smaps_rollup in kB: resident memory with each
// shared page divided among the processes that map it. -1 when it cannot be read.
long pssKiB(pid_t pid);
long threadCount(pid_t pid);

// System calls counted by strace attached to a running process, by name, from the
// moment start() returns until stop().
class SyscallCounter {
 public:
  SyscallCounter(pid_t pid, const std::string& outFile);
  std::map<std::string, std::uint64_t> stop();

 private:
  std::string outFile_;
  std::unique_ptr<Process> strace_;
};

// The round trips a program makes from its start until its loop first waits for events,
// counted in a trace of its poll calls (strace): each wait of Xlib for a reply polls the
// connection alone for input, where the loop polls it with its timers and signals. The
// connection's set-up, read without a poll, is one more for every program. The program is started under strace on `display`, shown() returns once its
// window is seen, and then it is ended. -1 when the trace holds no wait of its loop.
int startupRoundTrips(const std::string& program, const std::string& display,
                      const std::function<void()>& shown, const std::string& traceFile);

// Whether an executable file is at the path.
bool isExecutable(const std::string& path);

}  // namespace bench
