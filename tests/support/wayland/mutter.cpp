// mutter nested on Xvfb: the compositor most desktops run, without xdg-decoration.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "wltest.h"

namespace wltest {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSocket = "wltest-mutter";

}  // namespace

Mutter::Mutter() : server_(xtest::ServerOptions{"1024x768x24", 96, {}}) {
  const fs::path& home = home_.path();
  const fs::path runtime = home / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  xtest::ProcessOptions env;
  env.setEnv = {{"HOME", home.string()},
                {"XDG_RUNTIME_DIR", runtime.string()},
                {"XDG_CONFIG_HOME", (home / "config").string()},
                {"XDG_CACHE_HOME", (home / "cache").string()},
                {"XDG_DATA_HOME", (home / "data").string()},
                {"DISPLAY", server_.display()}};
  env.unsetEnv = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DBUS_SESSION_BUS_ADDRESS"};
  bus_ = std::make_unique<xtest::SessionBus>(env);

  xtest::ProcessOptions o = env;
  o.setEnv.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus_->address());
  o.setEnv.emplace_back("MUTTER_DEBUG_DUMMY_MODE_SPECS", "1000x740");
  o.argv = {"mutter", "--wayland", "--nested", "--no-x11",
            std::string("--wayland-display=") + kSocket};
  o.stdoutPath = home / "mutter.log";
  o.stderrPath = home / "mutter.log";
  process_ = std::make_unique<xtest::Process>(o);
  const bool up = xtest::pollUntil(
      [&] { return !process_->running() || answers(runtime / kSocket); }, 30s);
  if (!process_->running()) throw std::runtime_error("mutter exited at start:\n" + log());
  if (!up) throw std::runtime_error("mutter did not come up within 30 s:\n" + log());
}

Mutter::~Mutter() {
  process_.reset();
  bus_.reset();
}

Env Mutter::clientEnv() const {
  return {{"WAYLAND_DISPLAY", kSocket},
          {"XDG_RUNTIME_DIR", (home_.path() / "runtime").string()}};
}

std::string Mutter::log() const {
  std::ifstream in(home_.path() / "mutter.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace wltest
