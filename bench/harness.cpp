#include "harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace bench {

namespace {

std::runtime_error failure(const std::string& what) {
  return std::runtime_error(what + (errno ? std::string(": ") + std::strerror(errno) : ""));
}

// The environment with DISPLAY replaced.
std::vector<std::string> environmentWith(const std::string& display) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    if (std::strncmp(*entry, "DISPLAY=", 8) != 0) result.emplace_back(*entry);
  }
  if (!display.empty()) result.push_back("DISPLAY=" + display);
  return result;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

unsigned channelOf(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1UL)) ++shift;
  int bits = 0;
  while ((mask >> (shift + bits)) & 1UL) ++bits;
  const unsigned long value = (pixel & mask) >> shift;
  return static_cast<unsigned>(bits >= 8 ? value >> (bits - 8) : value << (8 - bits));
}

// A failed request (the probe racing a window's destruction, say) must not end the run.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

void sleepFor(Seconds duration) { std::this_thread::sleep_for(duration); }
void sleepUntil(Clock::time_point when) { std::this_thread::sleep_until(when); }

Process::Process(const std::vector<std::string>& argv, const std::string& display,
                 const std::string& logPath, int passFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = logPath.empty() ? "/dev/null" : logPath;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  (void)passFd;  // inherited as it is: it is opened without close-on-exec
  std::vector<std::string> args = argv;
  std::vector<std::string> env = environmentWith(display);
  std::vector<char*> argp = pointersTo(args);
  std::vector<char*> envp = pointersTo(env);
  started_ = Clock::now();
  const int rc = posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    throw failure("cannot start " + argv[0]);
  }
}

Process::~Process() { terminate(Seconds(2)); }

bool Process::running() {
  if (reaped_) return false;
  const pid_t r = waitpid(pid_, &status_, WNOHANG);
  if (r == pid_) reaped_ = true;
  return !reaped_;
}

int Process::terminate(Seconds grace) {
  if (!running()) return status_;
  kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + grace;
  while (Clock::now() < deadline) {
    if (!running()) return status_;
    sleepFor(Seconds(0.002));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
  reaped_ = true;
  return status_;
}

XServer::XServer(const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) throw failure("pipe");
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  process_ = std::make_unique<Process>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen",
                               "0", screen, "-dpi", "96", "-nolisten", "tcp", "-noreset"},
      std::string{}, std::string{}, fds[1]);
  close(fds[1]);
  std::string number;
  const auto deadline = Clock::now() + Seconds(20);
  while (number.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) throw std::runtime_error("Xvfb did not start");
  number.resize(number.find('\n'));
  display_ = ':';
  display_ += number;
}

Screen::Screen(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (!display_) throw std::runtime_error("cannot open display " + display);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    throw std::runtime_error("the X server has no XTest extension");
  }
  XSetErrorHandler(ignoreXError);
}

Screen::~Screen() { XCloseDisplay(display_); }

Rgb Screen::pixel(int x, int y) {
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return {};
  const unsigned long value = XGetPixel(image, 0, 0);
  const Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
  const Rgb result{channelOf(value, visual->red_mask), channelOf(value, visual->green_mask),
                   channelOf(value, visual->blue_mask)};
  XDestroyImage(image);
  return result;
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

void Screen::queueMove(int x, int y) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
}

void Screen::flush() { XFlush(display_); }

void Screen::sync() { XSync(display_, False); }

CpuSample cpuOf(pid_t pid) {
  CpuSample sample;
  sample.when = Clock::now();
  const std::string base = "/proc/" + std::to_string(pid);
  {
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are counted from its ')'.
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
      std::istringstream fields(text.substr(close + 2));
      std::string field;
      long utime = 0, stime = 0;
      for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stol(field);
        if (index == 15) {
          stime = std::stol(field);
          break;
        }
      }
      sample.clockTicks = utime + stime;
    }
  }
  if (DIR* tasks = opendir((base + "/task").c_str())) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream schedstat(base + "/task/" + entry->d_name + "/schedstat");
      std::uint64_t ns = 0;
      if (schedstat >> ns) sample.runNs += ns;
    }
    closedir(tasks);
  }
  return sample;
}

long clockTicksPerSecond() { return sysconf(_SC_CLK_TCK); }

long statusKiB(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, field.size() + 1, field + ":") == 0) {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return -1;
}

long pssKiB(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
  }
  return -1;
}

long threadCount(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stol(line.substr(8));
  }
  return -1;
}

SyscallCounter::SyscallCounter(pid_t pid, const std::string& outFile) : outFile_(outFile) {
  strace_ = std::make_unique<Process>(
      std::vector<std::string>{"/usr/bin/strace", "-c", "-f", "-p", std::to_string(pid), "-o",
                               outFile},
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
