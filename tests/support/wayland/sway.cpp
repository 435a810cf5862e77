// sway headless as an unprivileged user, read through swaymsg and grim.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "wltest.h"

namespace wltest {

namespace {

namespace fs = std::filesystem;

// sway refuses to run as root: root hands it, and its runtime directory, to nobody. Anyone
// else runs it as themselves, since only root may give a directory or a process away.
constexpr int kNobody = 65534;
bool asRoot() { return ::geteuid() == 0; }
std::vector<std::string> asSwayUser() {
  if (!asRoot()) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--pdeathsig=KILL",
          "--"};
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string configText(const SwayOptions& o) {
  std::ostringstream c;
  c << "xwayland " << (o.xwayland ? "enable" : "disable") << "\n"
    << "output HEADLESS-1 resolution 1024x768 position 0 0 scale 1\n"
    << "swaybg_command -\n"
    << "default_border normal 2\n"
    << "default_floating_border normal 2\n"
    << "focus_follows_mouse no\n";
  // The border comes first: the position is the frame's, and changing the frame after
  // placing the window moves its content.
  if (!o.serverDecorations) c << "for_window [app_id=\"hover\"] border csd\n";
  // The same rules for the program's native windows and for its X11 ones under Xwayland;
  // only the main window is placed, the boxes are centred.
  if (o.floating) {
    for (const char* match : {"app_id=\"hover\"", "class=\"Hover\""}) {
      c << "for_window [" << match << "] floating enable\n"
        << "for_window [" << match << " title=\"^Form1$\"] move position 193 166\n";
    }
  }
  return c.str();
}

// The one entry of `dir` whose name starts with `prefix` and ends with `suffix`.
std::optional<fs::path> entry(const fs::path& dir, const std::string& prefix,
                              const std::string& suffix) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".lock")) continue;
    if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
        name.ends_with(suffix))
      return e.path();
  }
  return std::nullopt;
}

Rect rectOf(const Json& r, int scale) {
  return {r["x"].integer() * scale, r["y"].integer() * scale, r["width"].integer() * scale,
          r["height"].integer() * scale};
}

// sway's criteria as the tests write them: key=value, the value maybe in quotes.
bool matches(const View& v, const std::string& criteria) {
  const auto eq = criteria.find('=');
  if (eq == std::string::npos) throw std::invalid_argument("criteria without '=': " + criteria);
  const std::string key = criteria.substr(0, eq);
  std::string value = criteria.substr(eq + 1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  if (key == "app_id") return v.appId == value;
  if (key == "title") return v.name == value;
  if (key == "pid") return std::to_string(v.pid) == value;
  throw std::invalid_argument("criteria the kit cannot match: " + criteria);
}

void collectViews(const Json& node, int scale, std::vector<View>& out) {
  const std::string type = node["type"].string();
  if ((type == "con" || type == "floating_con") && !node["pid"].isNull()) {
    View v;
    // The container's rect leaves out the title bar above it; window_rect is the content
    // within the rect.
    const Rect rect = rectOf(node["rect"], scale);
    const Rect inner = rectOf(node["window_rect"], scale);
    const int title = node["deco_rect"]["height"].integer() * scale;
    v.outer = {rect.x, rect.y - title, rect.width, rect.height + title};
    v.content = {rect.x + inner.x, rect.y + inner.y, inner.width, inner.height};
    v.border = node["border"].string();
    v.appId = node["app_id"].string();
    v.name = node["name"].string();
    v.pid = node["pid"].integer();
    v.floating = type == "floating_con";
    out.push_back(v);
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    for (const auto& child : node[children].items()) collectViews(child, scale, out);
  }
}

}  // namespace

std::optional<std::string> capture(const std::vector<std::string>& argv, const Env& env,
                                   Duration timeout) {
  xtest::TempDir dir;
  xtest::ProcessOptions o;
  o.argv = argv;
  o.setEnv = env;
  o.stdoutPath = dir.path() / "out";
  o.stderrPath = dir.path() / "err";
  xtest::Process p(o);
  const auto code = p.waitExit(timeout);
  if (!code) p.terminate();
  if (code != 0) return std::nullopt;
  return readFile(o.stdoutPath);
}

bool xwaylandNamespacesPermitted() {
  static const bool permitted = [] {
    std::vector<std::string> argv{"unshare"};
    if (!asRoot()) argv.insert(argv.end(), {"--map-current-user", "--keep-caps"});
    argv.insert(argv.end(), {"--mount", "--net", "--propagation", "private", "true"});
    return xtest::runCommand(argv, "") == 0;
  }();
  return permitted;
}

Sway::Sway(const SwayOptions& options) {
  const fs::path& rt = runtime_.path();
  std::ofstream(rt / "config") << configText(options);
  if (asRoot() && ::chown(rt.c_str(), kNobody, kNobody) != 0)
    throw std::runtime_error("cannot give the runtime directory to user nobody");

  xtest::ProcessOptions o;
  if (options.xwayland) {
    // A private /tmp for the X server's lock file and socket; the runtime directory,
    // itself in /tmp, is bound back in from a descriptor opened before. Without root the
    // namespaces come with a user namespace of the user's own, whose capabilities serve
    // the mounts and are dropped again before sway.
    o.argv = {"unshare"};
    if (!asRoot()) o.argv.insert(o.argv.end(), {"--map-current-user", "--keep-caps"});
    o.argv.insert(o.argv.end(),
                  {"--mount", "--net", "--propagation", "private", "--", "sh", "-ec",
                   "exec 9<\"$1\"; mount -t tmpfs -o mode=1777 wltest /tmp; mkdir -p \"$1\"; "
                   "mount --no-canonicalize --bind /proc/self/fd/9 \"$1\"; exec 9<&-; "
                   "mkdir -m 1777 /tmp/.X11-unix; shift; exec \"$@\"",
                   "sh", rt.string()});
    if (!asRoot())
      o.argv.insert(o.argv.end(), {"setpriv", "--inh-caps=-all", "--ambient-caps=-all", "--"});
  }
  const auto asUser = asSwayUser();
  o.argv.insert(o.argv.end(), asUser.begin(), asUser.end());
  o.argv.insert(o.argv.end(), {"sway", "-c", (rt / "config").string()});
  o.setEnv = {{"XDG_RUNTIME_DIR", rt.string()},
              {"HOME", rt.string()},
              {"WLR_BACKENDS", "headless"},
              {"WLR_LIBINPUT_NO_DEVICES", "1"},
              {"WLR_RENDERER", "pixman"}};
  o.unsetEnv = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY", "SWAYSOCK", "XDG_CONFIG_HOME",
                "XDG_CONFIG_DIRS", "I3SOCK"};
  o.stdoutPath = rt / "sway.log";
  o.stderrPath = rt / "sway.log";
  process_ = std::make_unique<xtest::Process>(o);

  // Up once both sockets answer and the output has the size it was configured to.
  const bool up = xtest::pollUntil([&] {
    if (!process_->running()) return true;
    const auto wayland = entry(rt, "wayland-", "");
    const auto ipc = entry(rt, "sway-ipc.", ".sock");
    if (!wayland || !ipc || !answers(*wayland)) return false;
    socket_ = *wayland;
    ipc_ = *ipc;
    const auto outputs = message({"-t", "get_outputs", "-r"});
    if (!outputs) return false;
    const Json list = Json::parse(*outputs);
    return list.items().size() == 1 && list.items()[0]["rect"]["width"].integer() == 1024 &&
           list.items()[0]["rect"]["height"].integer() == 768;
  }, 30s);
  if (!process_->running()) throw std::runtime_error("sway exited at start:\n" + log());
  if (!up) throw std::runtime_error("sway did not come up within 30 s:\n" + log());

  pointer_ = std::make_unique<VirtualPointer>(socket_, outputWidth(), outputHeight());
  // Out of the way of every window the tests look at: the cursor is in every grab. In the
  // top-right corner only the arrow's left edge is on the output, over sway's title bar
  // when a window is tiled.
  pointer_->moveTo(outputWidth() - 1, 0);
  keyboard_ = std::make_unique<VirtualKeyboard>(socket_);
}

Sway::~Sway() {
  keyboard_.reset();
  pointer_.reset();
  process_.reset();
}

void Sway::crash() {
  if (process_->running()) {
    ::kill(process_->pid(), SIGKILL);
    process_->waitExit(5s);
  }
}

Env Sway::clientEnv() const {
  return {{"WAYLAND_DISPLAY", socket_.filename().string()},
          {"XDG_RUNTIME_DIR", runtime_.path().string()}};
}

std::string Sway::log() const { return readFile(runtime_.path() / "sway.log"); }

std::optional<std::string> Sway::message(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"swaymsg", "-s", ipc_.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return capture(argv, {});
}

bool Sway::command(const std::string& text) {
  const auto answer = message({"-r", text});
  if (!answer) return false;
  const Json results = Json::parse(*answer);
  return !results.items().empty() &&
         std::all_of(results.items().begin(), results.items().end(),
                     [](const Json& r) { return r["success"].boolean(); });
}

std::optional<Json> Sway::tree() {
  const auto answer = message({"-t", "get_tree", "-r"});
  if (!answer) return std::nullopt;
  return Json::parse(*answer);
}

std::vector<View> Sway::views(const std::string& criteria) {
  std::vector<View> all, matching;
  if (const auto t = tree()) collectViews(*t, scale_, all);
  for (const auto& v : all) {
    if (matches(v, criteria)) matching.push_back(v);
  }
  return matching;
}

std::optional<View> Sway::view(const std::string& criteria) {
  auto found = views(criteria);
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

std::optional<View> Sway::waitView(const std::string& criteria, Duration timeout) {
  std::optional<View> v;
  xtest::pollUntil([&] {
    v = view(criteria);
    return v && v->content.width > 0 && v->content.height > 0;
  }, timeout);
  return v;
}

bool Sway::kill(const std::string& criteria) { return command("[" + criteria + "] kill"); }

bool Sway::setScale(int scale) {
  if (!command("output HEADLESS-1 scale " + std::to_string(scale))) return false;
  scale_ = scale;
  return true;
}

Snapshot Sway::grab(Rect area) {
  // grim takes logical coordinates and gives physical pixels; read the logical pixels
  // that cover the area, then cut it out.
  const int s = scale_;
  const int x0 = area.x / s, y0 = area.y / s;
  const int x1 = (area.x + area.width + s - 1) / s, y1 = (area.y + area.height + s - 1) / s;
  const std::string geometry = std::to_string(x0) + "," + std::to_string(y0) + " " +
                               std::to_string(x1 - x0) + "x" + std::to_string(y1 - y0);
  const auto ppm = capture({"grim", "-g", geometry, "-t", "ppm", "-"}, clientEnv());
  if (!ppm) throw std::runtime_error("grim could not read " + geometry);
  const Snapshot whole = readNetpbm(*ppm, x0 * s, y0 * s);
  if (whole.area().width != (x1 - x0) * s || whole.area().height != (y1 - y0) * s)
    throw std::runtime_error("grim gave a picture of another size than " + geometry);
  std::vector<Rgb> pixels;
  pixels.reserve(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) pixels.push_back(whole.at(x, y));
  }
  return Snapshot(area, std::move(pixels));
}

bool Sway::screenshot(const fs::path& file) {
  return capture({"grim", "-t", "png", file.string()}, clientEnv()).has_value();
}

std::string Sway::xDisplay() {
  // The X server's socket is in sway's private /tmp.
  const fs::path sockets = fs::path("/proc") / std::to_string(pid()) / "root/tmp/.X11-unix";
  std::string display;
  if (const auto x = entry(sockets, "X", "")) display.append(":").append(x->filename().string().substr(1));
  return display;
}

std::vector<std::string> Sway::xCommand(const std::vector<std::string>& argv) const {
  // Only the network namespace: X clients reach the server through its abstract socket,
  // which lives there, and keep the machine's files (the program may be built under /tmp).
  // Without root that network namespace belongs to sway's user namespace, which must be
  // entered first; the client keeps its own user there.
  std::vector<std::string> wrapped = {"nsenter", "-t", std::to_string(process_->pid())};
  if (!asRoot()) wrapped.insert(wrapped.end(), {"-U", "--preserve-credentials"});
  wrapped.insert(wrapped.end(), {"-n", "--"});
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

bool Sway::allowRootX() {
  // Without root, sway's user is the tests' own, whom the X server already admits.
  if (!asRoot()) return true;
  std::vector<std::string> argv = asSwayUser();
  argv.insert(argv.end(), {"xhost", "+si:localuser:root"});
  return xtest::runCommand(xCommand(argv), xDisplay()) == 0;
}

}  // namespace wltest
