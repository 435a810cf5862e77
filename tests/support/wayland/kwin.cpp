// kwin_wayland nested on Xvfb, for the fractional scales no other compositor here offers.
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "wltest.h"

namespace wltest {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSocket = "wltest-kwin";
// Physical pixels of the output; the logical size is this over the scale.
constexpr int kOutputWidth = 1000;
constexpr int kOutputHeight = 740;
// What kwin's Breeze theme draws above a window's surface, and the empty output.
constexpr Rgb kTitleBar = xtest::rgb(239, 240, 241);
constexpr Rgb kEmpty = xtest::rgb(0, 0, 0);

}  // namespace

Kwin::Kwin(double scale) : server_(xtest::ServerOptions{"1024x768x24", 96, {}}) {
  const fs::path& home = home_.path();
  const fs::path runtime = home / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  // The installed binary's file capability makes exec fail here; a copy has none.
  const fs::path binary = home / "kwin_wayland";
  fs::copy_file("/usr/bin/kwin_wayland", binary);
  fs::permissions(binary, fs::perms::owner_all, fs::perm_options::replace);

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
  // QPainter compositing: no GPU here.
  o.setEnv.emplace_back("KWIN_COMPOSE", "Q");
  std::ostringstream s;
  s << scale;
  o.argv = {binary.string(),
            "--x11-display",
            server_.display(),
            "--socket",
            kSocket,
            "--width",
            std::to_string(static_cast<int>(kOutputWidth / scale)),
            "--height",
            std::to_string(static_cast<int>(kOutputHeight / scale)),
            "--scale",
            s.str(),
            "--no-lockscreen",
            "--no-kactivities"};
  o.stdoutPath = home / "kwin.log";
  o.stderrPath = home / "kwin.log";
  process_ = std::make_unique<xtest::Process>(o);
  const bool up = xtest::pollUntil(
      [&] { return !process_->running() || answers(runtime / kSocket); }, 30s);
  if (!process_->running()) throw std::runtime_error("kwin_wayland exited at start:\n" + log());
  if (!up) throw std::runtime_error("kwin_wayland did not come up within 30 s:\n" + log());
}

Kwin::~Kwin() {
  // The compositor first: the bus would take it down with it only as a disconnect.
  process_.reset();
  bus_.reset();
}

Env Kwin::clientEnv() const {
  return {{"WAYLAND_DISPLAY", kSocket},
          {"XDG_RUNTIME_DIR", (home_.path() / "runtime").string()}};
}

std::string Kwin::log() const {
  std::ifstream in(home_.path() / "kwin.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<Rect> Kwin::clientArea(xtest::Connection& x) {
  const Rect all{0, 0, kOutputWidth, kOutputHeight};
  const Snapshot shot = x.snapshot(all);
  int left = all.width, top = all.height, right = -1, bottom = -1;
  for (int y = 0; y < all.height; ++y) {
    for (int px = 0; px < all.width; ++px) {
      if (shot.at(px, y) == kEmpty) continue;
      left = std::min(left, px);
      right = std::max(right, px);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  // Down the left edge to the title bar (past its rounded, blended corner), then past it.
  const int column = left + 2;
  int y = top;
  while (y <= bottom && shot.at(column, y) != kTitleBar) ++y;
  while (y <= bottom && shot.at(column, y) == kTitleBar) ++y;
  if (y > bottom) return std::nullopt;
  return Rect{left, y, right - left + 1, bottom - y + 1};
}

}  // namespace wltest
