// Child processes for the tests: the X server, window managers, the program
// under test and one-shot tools such as xdotool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "xtest.h"

extern char** environ;

namespace xtest {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

int openOr(const std::filesystem::path& path, int flags) {
  const std::string name = path.empty() ? "/dev/null" : path.string();
  const int fd = ::open(name.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot open " + name);
  return fd;
}

// The child's environment: the parent's, minus what is unset or replaced.
std::vector<std::string> childEnvironment(const ProcessOptions& o) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    bool dropped = false;
    for (const auto& u : o.unsetEnv) dropped = dropped || u == key;
    for (const auto& [k, v] : o.setEnv) dropped = dropped || k == key;
    if (!dropped) env.push_back(entry);
  }
  for (const auto& [k, v] : o.setEnv) env.push_back(k + "=" + v);
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

struct Fds {
  int in, out, err;
  ~Fds() {
    ::close(in);
    ::close(out);
    ::close(err);
  }
};

// Forks and runs `o.argv`.
pid_t spawn(const ProcessOptions& o) {
  const int fd3 = o.passFd;
  if (o.argv.empty()) throw std::invalid_argument("no command to run");
  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> argStrings = o.argv;
  std::vector<std::string> envStrings = childEnvironment(o);
  std::vector<char*> argv = pointers(argStrings);
  std::vector<char*> envp = pointers(envStrings);
  // Both streams into one file share one descriptor, so that neither overwrites the other.
  const int out = openOr(o.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC);
  const bool shared = !o.stdoutPath.empty() && o.stderrPath == o.stdoutPath;
  Fds fds{openOr(o.stdinPath, O_RDONLY), out,
          shared ? ::fcntl(out, F_DUPFD_CLOEXEC, 0) : openOr(o.stderrPath, O_WRONLY | O_CREAT | O_TRUNC)};
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // Die with the test, even when it is killed by a timeout.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    // A backend in the test process blocks SIGTERM and SIGINT to read them from a
    // signalfd; the child must not inherit that, or it would ignore being told to stop.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(fds.in, 0);
    ::dup2(fds.out, 1);
    ::dup2(fds.err, 2);
    if (fd3 >= 0) {
      if (fd3 == 3) {
        ::fcntl(3, F_SETFD, 0);
      } else {
        ::dup2(fd3, 3);
      }
    }
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

bool pollUntil(const std::function<bool()>& done, Duration timeout, Duration interval) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(interval);
  }
  return done();
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "xtest-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Process::Process(const ProcessOptions& options) : pid_(spawn(options)) {}

Process::~Process() { terminate(); }

std::optional<int> Process::reap(bool block) {
  if (status_) return status_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) status_ = decodeStatus(status);
  else if (r < 0) status_ = -1;  // not our child any more: nothing to wait for
  return status_;
}

bool Process::running() { return !reap(false).has_value(); }

std::optional<int> Process::waitExit(Duration timeout) {
  pollUntil([this] { return !running(); }, timeout, 5ms);
  return reap(false);
}

int Process::terminate() {
  if (running()) {
    ::kill(pid_, SIGTERM);
    if (!waitExit(2s)) {
      ::kill(pid_, SIGKILL);
      reap(true);
    }
  }
  return *status_;
}

std::optional<int> runCommand(const std::vector<std::string>& argv, const std::string& display,
                              Duration timeout) {
  ProcessOptions o;
  o.argv = argv;
  o.setEnv = {{"DISPLAY", display}};
  Process p(o);
  auto code = p.waitExit(timeout);
  if (!code) p.terminate();
  return code;
}

XServer::XServer(const ServerOptions& options) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) fail("pipe");
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } readEnd{pipeFds[0]}, writeEnd{pipeFds[1]};

  ProcessOptions o;
  o.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", options.screen, "-nolisten", "tcp",
            "-noreset"};
  if (options.dpi) {
    o.argv.push_back("-dpi");
    o.argv.push_back(std::to_string(*options.dpi));
  }
  o.argv.insert(o.argv.end(), options.extraArgs.begin(), options.extraArgs.end());
  o.passFd = writeEnd.fd;
  process_ = std::make_unique<Process>(o);
  ::close(writeEnd.fd);
  writeEnd.fd = -1;

  // Xvfb writes the display number once it accepts connections; EOF without
  // one means it died.
  std::string number;
  const auto deadline = Clock::now() + 30s;
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now()).count();
    if (left <= 0) throw std::runtime_error("Xvfb did not report a display within 30 s");
    pollfd p{readEnd.fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail("poll");
    if (r == 0) continue;
    char buf[32];
    const ssize_t n = ::read(readEnd.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("Xvfb exited before it reported a display");
    number.append(buf, static_cast<std::size_t>(n));
  }
  number.resize(number.find('\n'));
  display_ = ':';
  display_ += number;
}

XServer::~XServer() = default;

void XServer::kill() {
  if (process_->running()) {
    ::kill(process_->pid(), SIGKILL);
    process_->waitExit(5s);
  }
}

const char* wmName(WmKind kind) {
  switch (kind) {
    case WmKind::NoWm: return "none";
    case WmKind::Openbox: return "openbox";
    case WmKind::Icewm: return "icewm";
  }
  return "?";
}

WindowManager::WindowManager(const XServer& server, WmKind kind) : kind_(kind) {
  if (kind == WmKind::NoWm) return;
  ProcessOptions o;
  o.argv = {kind == WmKind::Openbox ? "openbox" : "icewm"};
  o.setEnv = {{"DISPLAY", server.display()}, {"HOME", home_.path().string()}};
  o.unsetEnv = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "SESSION_MANAGER"};
  process_ = std::make_unique<Process>(o);

  // Ready when the check window names itself (EWMH "_NET_SUPPORTING_WM_CHECK")
  // and the supported list is published, so frame-extent requests get answers.
  Connection c(server.display());
  const bool ready = pollUntil([&] {
    if (!process_->running()) return true;
    const auto check = c.cardinals(c.root(), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty()) return false;
    const auto self = c.cardinals(static_cast<WindowId>(check[0]), "_NET_SUPPORTING_WM_CHECK");
    return !self.empty() && self[0] == check[0] &&
           !c.atoms(c.root(), "_NET_SUPPORTED").empty();
  }, 20s);
  if (!process_->running())
    throw std::runtime_error(std::string(wmName(kind)) + " exited during start-up");
  if (!ready) throw std::runtime_error(std::string(wmName(kind)) + " did not announce itself");
}

WindowManager::~WindowManager() = default;

Program::Program(const Options& options)
    : stderrPath_(dir_.path() / "stderr.txt"), expectXErrors_(options.expectXErrors) {
  ProcessOptions o;
  o.argv.push_back(options.executable.string());
  o.argv.insert(o.argv.end(), options.args.begin(), options.args.end());
  if (options.display) o.setEnv.emplace_back("DISPLAY", *options.display);
  else o.unsetEnv.push_back("DISPLAY");
  o.setEnv.insert(o.setEnv.end(), options.env.begin(), options.env.end());
  o.stderrPath = stderrPath_;
  process_ = std::make_unique<Process>(o);
}

Program::~Program() {
  process_.reset();
  // The program reports an X error it did not expect on standard error and goes on; in a
  // test it is a fault all the same, wherever the test looked.
  if (!expectXErrors_) {
    const std::string text = stderrText();
    if (const auto at = text.find(": X error: "); at != std::string::npos) {
      const auto start = text.rfind('\n', at);
      const auto end = text.find('\n', at);
      ADD_FAILURE() << "the program met an X error: "
                    << text.substr(start == std::string::npos ? 0 : start + 1,
                                   end == std::string::npos ? std::string::npos : end - start - 1);
    }
  }
}

std::string Program::stderrText() const {
  std::ifstream in(stderrPath_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace xtest
