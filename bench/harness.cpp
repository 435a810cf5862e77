#include "harness.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace bench {

void sleepFor(Seconds duration) { std::this_thread::sleep_for(duration); }
void sleepUntil(Clock::time_point when) { std::this_thread::sleep_until(when); }

Process::Process(const std::vector<std::string>& argv, const std::string& display,
                 const std::string& logPath) {
  xtest::ProcessOptions o;
  o.argv = argv;
  if (display.empty()) o.unsetEnv = {"DISPLAY"};
  else o.setEnv = {{"DISPLAY", display}};
  o.stdoutPath = logPath;
  o.stderrPath = logPath;
  started_ = Clock::now();
  process_ = std::make_unique<xtest::Process>(o);
}

XServer::XServer(const std::string& screen) : server_(xtest::ServerOptions{screen, 96, {}}) {}

Rgb Screen::pixel(int x, int y) {
  const xtest::Rgb c = connection_.pixel(x, y);
  return Rgb{(c >> 16) & 0xffU, (c >> 8) & 0xffU, c & 0xffU};
}

std::optional<Clock::time_point> Screen::awaitPixel(int x, int y, Rgb wanted, Seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const Rgb seen = pixel(x, y);
    const auto now = Clock::now();
    if (seen == wanted) return now;
    if (now > deadline) return std::nullopt;
    // Often enough for a fraction of a millisecond's resolution, seldom enough to leave
    // the server to the program.
    sleepFor(Seconds(0.0002));
  }
}

std::optional<Clock::time_point> Screen::awaitPixelNot(int x, int y, Rgb unwanted,
                                                        Seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const Rgb seen = pixel(x, y);
    const auto now = Clock::now();
    if (!(seen == unwanted)) return now;
    if (now > deadline) return std::nullopt;
    sleepFor(Seconds(0.001));
  }
}

void Screen::move(int x, int y) {
  queueMove(x, y);
  flush();
}

CpuSample cpuOf(pid_t pid) {
  CpuSample sample;
  sample.when = Clock::now();
  sample.clockTicks = xtest::cpuTicksOf(pid).value_or(0);
  const std::string tasksDir = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* tasks = opendir(tasksDir.c_str())) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream schedstat(tasksDir + "/" + entry->d_name + "/schedstat");
      std::uint64_t ns = 0;
      if (schedstat >> ns) sample.runNs += ns;
    }
    closedir(tasks);
  }
  return sample;
}

long clockTicksPerSecond() { return sysconf(_SC_CLK_TCK); }

long statusKiB(pid_t pid, const std::string& field) {
  return xtest::procStatus(pid, field).value_or(-1);
}

long pssKiB(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
  }
  return -1;
}

long threadCount(pid_t pid) { return xtest::procStatus(pid, "Threads").value_or(-1); }

namespace {

// The waits for a reply before the loop's first wait, or nothing while that is not traced.
std::optional<int> repliesWaitedFor(const std::string& traceFile) {
  std::ifstream trace(traceFile);
  int waits = 0;
  for (std::string line; std::getline(trace, line);) {
    if (line.rfind("poll([", 0) != 0) continue;
    const auto fds = line.find("], ");
    if (fds == std::string::npos) continue;
    if (line.compare(fds, 5, "], 1,") != 0) return waits;  // the loop's first wait
    if (line.find("events=POLLIN}") != std::string::npos) ++waits;
  }
  return std::nullopt;
}

}  // namespace

int startupRoundTrips(const std::string& program, const std::string& display,
                      const std::function<void()>& shown, const std::string& traceFile) {
  Process strace({"strace", "-qq", "-e", "trace=poll", "-o", traceFile, program}, display);
  shown();
  // A call is traced once it returns: the loop's first wait, at the latest with the first
  // tick of its timer.
  std::optional<int> waits;
  const auto deadline = Clock::now() + Seconds(5);
  while (!(waits = repliesWaitedFor(traceFile)) && Clock::now() < deadline) {
    sleepFor(Seconds(0.01));
  }
  // The program is strace's child; ended with SIGTERM, it exits and strace after it.
  std::ifstream children("/proc/" + std::to_string(strace.pid()) + "/task/" +
                         std::to_string(strace.pid()) + "/children");
  pid_t child = 0;
  if (children >> child && child > 0) kill(child, SIGTERM);
  strace.terminate();
  return waits.value_or(-1);
}

SyscallCounter::SyscallCounter(pid_t pid, const std::string& outFile) : outFile_(outFile) {
  strace_ = std::make_unique<Process>(
      std::vector<std::string>{"strace", "-c", "-f", "-p", std::to_string(pid), "-o", outFile},
      std::string{});
  // Counting starts once the process is traced.
  const auto deadline = Clock::now() + Seconds(10);
  while (statusKiB(pid, "TracerPid") <= 0) {
    if (Clock::now() > deadline || !strace_->running()) {
      throw std::runtime_error("strace could not attach to process " + std::to_string(pid));
    }
    sleepFor(Seconds(0.005));
  }
}

std::map<std::string, std::uint64_t> SyscallCounter::stop() {
  strace_->terminate();  // strace detaches on SIGTERM and writes its summary
  std::map<std::string, std::uint64_t> counts;
  std::ifstream in(outFile_);
  std::string line;
  while (std::getline(in, line)) {
    // "% time  seconds  usecs/call  calls  [errors]  syscall": the calls are the fourth
    // column whether or not there are errors, the name the last.
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    if (words.size() < 5 || words.back() == "total" || words.back() == "syscall") continue;
    if (words[3].find_first_not_of("0123456789") != std::string::npos) continue;
    counts[words.back()] += std::stoull(words[3]);
  }
  return counts;
}

bool isExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace bench
