// A compositor nested on Xvfb, with a home and a session bus of its own.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "wltest.h"

namespace wltest {

namespace fs = std::filesystem;

// Brings up the X server and the directories only; the compositor runs once a derived constructor
// calls start() with its command line, which may first put files in home().
NestedCompositor::NestedCompositor(std::string name, std::string socket)
    : name_(std::move(name)),
      socket_(std::move(socket)),
      server_(xtest::ServerOptions{"1024x768x24", 96, {}}) {
  const fs::path runtime = home() / "runtime";
  fs::create_directories(runtime);
  // The XDG base directory rules want the runtime directory open to its owner alone, so whatever
  // the umask left is replaced by 0700.
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
}

NestedCompositor::~NestedCompositor() {
  // The compositor first: the bus would take it down with it only as a disconnect.
  process_.reset();
  bus_.reset();
}

void NestedCompositor::start(std::vector<std::string> argv, const Env& extra) {
  const fs::path& h = home();
  xtest::ProcessOptions env;
  env.setEnv = {{"HOME", h.string()},
                {"XDG_RUNTIME_DIR", (h / "runtime").string()},
                {"XDG_CONFIG_HOME", (h / "config").string()},
                {"XDG_CACHE_HOME", (h / "cache").string()},
                {"XDG_DATA_HOME", (h / "data").string()},
                {"DISPLAY", server_.display()}};
  // Inherited values would lead to the session the tests were started from.
  env.unsetEnv = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DBUS_SESSION_BUS_ADDRESS"};
  bus_ = std::make_unique<xtest::SessionBus>(env);

  // The bus has to exist by now, because its address goes into the compositor's environment.
  xtest::ProcessOptions o = env;
  o.setEnv.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus_->address());
  o.setEnv.insert(o.setEnv.end(), extra.begin(), extra.end());
  o.argv = std::move(argv);
  o.stdoutPath = h / (name_ + ".log");
  o.stderrPath = h / (name_ + ".log");
  process_ = std::make_unique<xtest::Process>(o);
  // An early exit also ends the wait with true, so running() is checked before `up`.
  const bool up = xtest::pollUntil(
      [&] { return !process_->running() || answers(h / "runtime" / socket_); }, 30s);
  if (!process_->running()) throw std::runtime_error(name_ + " exited at start:\n" + log());
  if (!up) throw std::runtime_error(name_ + " did not come up within 30 s:\n" + log());
}

// Clients look the socket name up in XDG_RUNTIME_DIR, so they need both variables.
Env NestedCompositor::clientEnv() const {
  return {{"WAYLAND_DISPLAY", socket_}, {"XDG_RUNTIME_DIR", (home() / "runtime").string()}};
}

// Gives an empty string when the log cannot be opened.
std::string NestedCompositor::log() const {
  std::ifstream in(home() / (name_ + ".log"));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace wltest
