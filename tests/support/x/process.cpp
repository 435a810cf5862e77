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
  const bool ownGroup = o.ownGroup;

  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    if (ownGroup) ::setpgid(0, 0);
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
  // Also here, so that the group exists before anyone signals it.
  if (ownGroup) ::setpgid(pid, pid);
  return pid;
}

// One line that a child writes to a pipe (without its newline); EOF or the deadline first
// is an error naming `who`.
std::string readLine(int fd, Duration timeout, const std::string& who) {
  std::string text;
  const auto deadline = Clock::now() + timeout;
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now()).count();
    if (left <= 0) throw std::runtime_error(who + " reported nothing in time");
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail("poll");
    if (r == 0) continue;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(who + " exited before it reported");
    text.append(buf, static_cast<std::size_t>(n));
  }
  text.resize(text.find('\n'));
  return text;
}

// A pipe whose write end a child gets as descriptor 3 and whose read end stays here.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe");
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    closeWrite();
    ::close(read);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  // Once the child has its copy: EOF then tells that the child is gone.
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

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

Process::Process(const ProcessOptions& options)
    : pid_(spawn(options)), ownGroup_(options.ownGroup) {}

void Process::signal(int number) { ::kill(ownGroup_ ? -pid_ : pid_, number); }

Process::~Process() { terminate(); }

std::optional<int> Process::reap(bool block) {
  if (status_) return status_;
  // A group leader is looked at without being reaped: while it is a zombie its pid, which
  // is the group's id, cannot be handed to anyone else, so the group can still be ended.
  siginfo_t info{};
  const int options = WEXITED | (block ? 0 : WNOHANG) | (ownGroup_ ? WNOWAIT : 0);
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, options);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    status_ = -1;  // not our child any more: nothing to wait for
    return status_;
  }
  if (info.si_pid != pid_) return std::nullopt;  // still running
  status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  if (ownGroup_) {
    // Whatever the leader started and left behind goes with it.
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  return status_;
}

bool Process::running() { return !reap(false).has_value(); }

std::optional<int> Process::waitExit(Duration timeout) {
  pollUntil([this] { return !running(); }, timeout, 5ms);
  return reap(false);
}

int Process::terminate(Duration grace) {
  if (running()) {
    signal(SIGTERM);
    if (!waitExit(grace)) {
      signal(SIGKILL);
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
  Pipe report;
  ProcessOptions o;
  o.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", options.screen, "-nolisten", "tcp",
            "-noreset"};
  if (options.dpi) {
    o.argv.push_back("-dpi");
    o.argv.push_back(std::to_string(*options.dpi));
  }
  o.argv.insert(o.argv.end(), options.extraArgs.begin(), options.extraArgs.end());
  o.passFd = report.write;
  process_ = std::make_unique<Process>(o);
  report.closeWrite();
  // Xvfb writes the display number once it accepts connections.
  display_ = ':' + readLine(report.read, 30s, "Xvfb");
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
    case WmKind::Xfwm4: return "xfwm4";
    case WmKind::Mutter: return "mutter";
    case WmKind::Kwin: return "kwin";
    case WmKind::Fluxbox: return "fluxbox";
    case WmKind::I3: return "i3";
    case WmKind::Twm: return "twm";
    case WmKind::Ctwm: return "ctwm";
    case WmKind::Pekwm: return "pekwm";
    case WmKind::Evilwm: return "evilwm";
    case WmKind::Enlightenment: return "enlightenment";
  }
  return "?";
}

SessionBus::SessionBus(const ProcessOptions& environment) {
  Pipe report;
  ProcessOptions o;
  o.setEnv = environment.setEnv;
  o.unsetEnv = environment.unsetEnv;
  o.argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"};
  o.passFd = report.write;
  o.ownGroup = true;  // the services it activates are its children
  process_ = std::make_unique<Process>(o);
  report.closeWrite();
  address_ = readLine(report.read, 10s, "dbus-daemon");
}

SessionBus::~SessionBus() = default;

namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// How each manager is started, as its desktop starts it where that matters, with what it
// needs to come up on an empty home.
std::vector<std::string> wmCommand(WmKind kind, const std::filesystem::path& home,
                                   ProcessOptions& o) {
  switch (kind) {
    case WmKind::NoWm: break;
    case WmKind::Openbox: {
      // The system's configuration without the bindings that close a window (its close
      // button, Alt+F4, and the window menu that pointer presses on the frame open): a
      // test's input, random or not, may end the program only through the program, and a
      // test that closes it does so through _NET_CLOSE_WINDOW as a task bar would.
      std::string rc = fileText("/etc/xdg/openbox/rc.xml");
      if (rc.empty()) return {"openbox"};
      for (const std::string& binding :
           {std::string("<action name=\"Close\"/>"),
            std::string("<action name=\"ShowMenu\"><menu>client-menu</menu></action>")}) {
        for (auto at = rc.find(binding); at != std::string::npos; at = rc.find(binding, at))
          rc.erase(at, binding.size());
      }
      const auto config = home / "openbox-rc.xml";
      writeFile(config, rc);
      return {"openbox", "--config-file", config.string()};
    }
    case WmKind::Icewm: return {"icewm"};
    case WmKind::Xfwm4: return {"xfwm4", "--compositor=off"};
    case WmKind::Mutter: return {"mutter", "--replace", "--x11", "--sm-disable"};
    case WmKind::Kwin:
      o.setEnv.emplace_back("KWIN_COMPOSE", "N");
      o.setEnv.emplace_back("QT_QPA_PLATFORM", "xcb");
      return {"kwin_x11", "--replace"};
    case WmKind::Fluxbox: {
      // The init a first start copies, plus a style overlay without a background: the
      // style's wallpaper setter finds no tool here and puts a message across the screen.
      const auto dir = home / ".fluxbox";
      writeFile(dir / "overlay", "background: none\n");
      writeFile(dir / "init", fileText("/etc/X11/fluxbox/init") + "\nsession.styleOverlay: " +
                                  (dir / "overlay").string() + "\n");
      return {"fluxbox"};
    }
    case WmKind::I3: {
      // Without the version line i3 takes the file for an old one and converts it.
      const auto config = home / "i3.conf";
      writeFile(config, "# i3 config file (v4)\nfont pango:monospace 8\n");
      return {"i3", "-c", config.string()};
    }
    case WmKind::Twm:
    case WmKind::Ctwm: {
      // Without a configuration of their own both start with next to no bindings; the
      // system's is what a user of them starts from.
      const bool twm = kind == WmKind::Twm;
      writeFile(home / (twm ? ".twmrc" : ".ctwmrc"),
                fileText(twm ? "/etc/X11/twm/system.twmrc"
                             : "/usr/share/doc/ctwm/examples/system.ctwmrc"));
      return {twm ? "twm" : "ctwm"};
    }
    case WmKind::Pekwm: return {"pekwm"};
    case WmKind::Evilwm:
      // Its default font is a core bitmap font this kind of machine lacks; any scalable one
      // the server has will do for the little text it shows.
      return {"evilwm", "-fn", "-*-helvetica-medium-r-normal--0-0-0-0-p-0-iso8859-1"};
    case WmKind::Enlightenment: {
      // Without a configuration a first-start wizard covers the screen.
      const std::filesystem::path data = "/usr/share/enlightenment/data/config";
      const auto config = home / ".e/e/config";
      std::filesystem::create_directories(config / "standard");
      std::filesystem::copy_file(data / "profile.cfg", config / "profile.cfg");
      for (const auto& entry : std::filesystem::directory_iterator(data / "standard")) {
        if (entry.path().extension() == ".cfg") {
          std::filesystem::copy_file(entry.path(), config / "standard" / entry.path().filename());
        }
      }
      o.setEnv.emplace_back("E_CONF_PROFILE", "standard");
      return {"enlightenment_start"};
    }
  }
  return {};
}

}  // namespace

WindowManager::WindowManager(const XServer& server, WmKind kind) : kind_(kind) {
  if (kind == WmKind::NoWm) return;
  const auto runtime = home_.path() / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const auto log = home_.path() / "wm.log";
  ProcessOptions o;
  o.setEnv = {{"DISPLAY", server.display()},
              {"HOME", home_.path().string()},
              {"XDG_RUNTIME_DIR", runtime.string()}};
  o.unsetEnv = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION", "SESSION_MANAGER",
                "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
  // Without the display a service the bus starts for the manager (kwin's shortcut daemon)
  // aborts, and the manager waits for it.
  bus_ = std::make_unique<SessionBus>(o);
  o.setEnv.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus_->address());
  o.argv = wmCommand(kind, home_.path(), o);
  o.stdoutPath = o.stderrPath = log;
  o.ownGroup = true;
  process_ = std::make_unique<Process>(o);
  auto failure = [&](const std::string& what) {
    return std::runtime_error(std::string(wmName(kind)) + " " + what + "; its output:\n" +
                              fileText(log));
  };

  // Announced when the check window names itself (EWMH "_NET_SUPPORTING_WM_CHECK") and the
  // supported list is published. twm announces nothing: it is ready once it manages.
  Connection c(server.display());
  const bool announced = kind == WmKind::Twm || pollUntil([&] {
    if (!process_->running()) return true;
    const auto check = c.cardinals(c.root(), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty()) return false;
    const auto self = c.cardinals(static_cast<WindowId>(check[0]), "_NET_SUPPORTING_WM_CHECK");
    return !self.empty() && self[0] == check[0] &&
           !c.atoms(c.root(), "_NET_SUPPORTED").empty();
  }, 20s);
  if (!process_->running()) throw failure("exited during start-up");
  if (!announced) throw failure("did not announce itself");

  // Managing: a window mapped now gets its WM_STATE (ICCCM 4.1.3.1). A map request the
  // manager dropped while it was still starting is made again.
  const WindowId probe = c.openWindow({0, 0, 40, 40}, rgb(0, 0, 0), "xtest-probe", false);
  int polls = 0;
  const bool managing = pollUntil([&] {
    if (!process_->running() || c.wmState(probe)) return true;
    if (++polls % 10 == 0) c.mapWindow(probe);
    return false;
  }, 20s, 25ms);
  c.destroyWindow(probe);
  if (!process_->running()) throw failure("exited during start-up");
  if (!managing) throw failure("managed no window");
  // Enlightenment puts Xft.dpi 75 in the resource database as it starts, after it has
  // begun to manage; the suites' facts are for the server's 96.
  if (kind == WmKind::Enlightenment) {
    pollUntil([&] {
      return c.text(c.root(), "RESOURCE_MANAGER").value_or("").find("Xft.dpi") !=
             std::string::npos;
    }, 10s);
    const auto resources = home_.path() / "dpi.Xresources";
    writeFile(resources, "Xft.dpi: 96\n");
    if (runCommand({"xrdb", "-merge", resources.string()}, server.display()) != 0) {
      throw failure("kept its own Xft.dpi");
    }
  }
}

// A manager's orderly exit is no part of any test, and some take their time over it
// (fluxbox took up to two seconds to end after SIGTERM here).
WindowManager::~WindowManager() {
  if (process_) process_->terminate(100ms);
}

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
