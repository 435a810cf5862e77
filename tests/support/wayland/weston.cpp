// weston headless, for the path without xdg-decoration; screenshots only.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "wltest.h"

namespace wltest {

namespace {

namespace fs = std::filesystem;

// A bare name is enough: weston creates the socket under XDG_RUNTIME_DIR, and that directory is
// this object's own, so several instances can share the name.
constexpr const char* kSocket = "wltest";

}  // namespace

Weston::Weston() {
  const fs::path& rt = runtime_.path();
  xtest::ProcessOptions o;
  // Without --use-pixman weston draws nothing; without --debug it takes no screenshots.
  o.argv = {"weston", "--backend=headless-backend.so", std::string("--socket=") + kSocket,
            "--width=1024", "--height=768", "--use-pixman", "--no-config", "--debug",
            "--idle-time=0"};
  o.setEnv = {{"XDG_RUNTIME_DIR", rt.string()}, {"HOME", rt.string()}};
  o.unsetEnv = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY", "XDG_CONFIG_HOME"};
  o.stdoutPath = rt / "weston.log";
  o.stderrPath = rt / "weston.log";
  process_ = std::make_unique<xtest::Process>(o);
  // The poll stops on an early exit as well as on an answering socket, so a weston that dies at
  // once does not cost the full 30 s. That makes `up` true in both cases, which is why running()
  // is checked first.
  const bool up = xtest::pollUntil(
      [&] { return !process_->running() || answers(rt / kSocket); }, 30s);
  if (!process_->running()) throw std::runtime_error("weston exited at start:\n" + log());
  if (!up) throw std::runtime_error("weston did not come up within 30 s:\n" + log());
}

Weston::~Weston() = default;

Env Weston::clientEnv() const {
  return {{"WAYLAND_DISPLAY", kSocket}, {"XDG_RUNTIME_DIR", runtime_.path().string()}};
}

// Read afresh from the file at each call; an unreadable log gives an empty string.
std::string Weston::log() const {
  std::ifstream in(runtime_.path() / "weston.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// weston-screenshooter writes its PNG into its working directory, under a name of its own.
std::optional<fs::path> Weston::shoot(xtest::TempDir& dir) {
  // The directory goes in as $1 (the second "sh" is $0), so its path needs no quoting inside the
  // script.
  if (!capture({"sh", "-c", "cd \"$1\" && exec weston-screenshooter", "sh", dir.path().string()},
               clientEnv()))
    return std::nullopt;
  // The first PNG found is taken, so `dir` must hold no other; both callers pass a fresh one.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().extension() == ".png") return e.path();
  }
  return std::nullopt;
}

// A failed tool gives nothing, but output that readNetpbm rejects throws.
std::optional<Snapshot> Weston::grab() {
  xtest::TempDir dir;
  const auto png = shoot(dir);
  if (!png) return std::nullopt;
  // PAM keeps the alpha that weston writes from the buffers' X byte.
  const auto pam = capture({"convert", png->string(), "-depth", "8", "pam:-"}, {});
  if (!pam) return std::nullopt;
  return readNetpbm(*pam);
}

bool Weston::screenshot(const fs::path& file) {
  xtest::TempDir dir;
  const auto png = shoot(dir);
  if (!png) return false;
  std::error_code ec;
  fs::copy_file(*png, file, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

bool savePng(const Snapshot& shot, const fs::path& file) {
  xtest::TempDir dir;
  const auto& a = shot.area();
  const fs::path ppm = dir.path() / "shot.ppm";
  {
    // The inner scope closes, and so flushes, the file before convert reads it.
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << a.width << " " << a.height << "\n255\n";
    // at() takes the snapshot's own coordinates: an area of 3x2 at (10,20) is walked as x 10..12,
    // y 20..21.
    for (int y = a.y; y < a.y + a.height; ++y) {
      for (int x = a.x; x < a.x + a.width; ++x) {
        const Rgb c = shot.at(x, y);
        // Each cast keeps the low 8 bits: 0x123456 gives 0x12, 0x34, 0x56.
        const char rgb[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8),
                             static_cast<char>(c)};
        out.write(rgb, 3);
      }
    }
  }
  return capture({"convert", ppm.string(), file.string()}, {}).has_value();
}

}  // namespace wltest
