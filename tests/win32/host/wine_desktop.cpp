#include "wine_desktop.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace wine {

namespace {

xtest::ServerOptions screen() {
  xtest::ServerOptions o;
  o.screen = "1024x768x24";  // the virtual desktop's size in the prefix's registry
  return o;
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

Program::Program(const std::vector<std::string>& env, const std::vector<std::string>& wineArgs,
                 const std::filesystem::path& logs)
    : out_(logs / "out") {
  xtest::ProcessOptions o;
  o.argv = {"wine"};
  o.argv.insert(o.argv.end(), wineArgs.begin(), wineArgs.end());
  for (const std::string& e : env) {
    const auto eq = e.find('=');
    o.setEnv.emplace_back(e.substr(0, eq), e.substr(eq + 1));
  }
  // Files, not pipes: wine's helper processes inherit the handles and outlive the program.
  o.stdoutPath = out_;
  o.stderrPath = logs / "err";
  process_ = std::make_unique<xtest::Process>(o);
}

std::optional<int> Program::finish(xtest::Duration timeout) {
  if (auto code = process_->waitExit(timeout)) return code;
  process_->terminate();
  return std::nullopt;
}

std::string Program::output() const { return readFile(out_); }

Desktop& Desktop::get() {
  static Desktop desktop;
  return desktop;
}

Desktop::Desktop() : server(screen()), x(server.display()) { endServer(); }

Desktop::~Desktop() { endServer(); }

bool Desktop::configured(std::string* why) {
  if (build().empty() || std::getenv("WINEPREFIX") == nullptr) {
    *why = "HOVER_WIN32_BUILD and WINEPREFIX must name the cross build and its wine prefix";
    return false;
  }
  if (!std::filesystem::exists(hoverExe())) {
    *why = "no " + hoverExe().string();
    return false;
  }
  return true;
}

std::filesystem::path Desktop::build() {
  const char* dir = std::getenv("HOVER_WIN32_BUILD");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path();
}

std::string Desktop::windowsPath(const std::filesystem::path& p) {
  std::string s = "Z:" + std::filesystem::absolute(p).lexically_normal().string();
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

std::vector<std::pair<std::string, std::string>> Desktop::env() const {
  return {{"DISPLAY", server.display()}, {"WINEDEBUG", "-all"}};
}

std::unique_ptr<Program> Desktop::run(const std::vector<std::string>& wineArgs) {
  const auto dir = logs_.path() / std::to_string(runs_++);
  std::filesystem::create_directories(dir);
  std::vector<std::string> env;
  for (const auto& [k, v] : this->env()) env.push_back(k + "=" + v);
  return std::make_unique<Program>(env, wineArgs, dir);
}

std::string Desktop::probe(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {(build() / "tests" / "win32" / "probe.exe").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto p = run(argv);
  if (!p->finish(20s)) return {};
  std::string text = p->output();
  std::string line = text.substr(0, text.find('\n'));
  std::erase(line, '\r');
  return line;
}

std::string Desktop::field(const std::string& line, const std::string& key) {
  std::istringstream in(line);
  for (std::string word; in >> word;) {
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  }
  return {};
}

std::optional<Point> Desktop::pointField(const std::string& line, const std::string& key) {
  Point p;
  char comma = 0;
  std::istringstream in(field(line, key));
  if (!(in >> p.x >> comma >> p.y) || comma != ',') return std::nullopt;
  return p;
}

std::optional<std::string> Desktop::waitWindow(const std::string& title,
                                               xtest::Duration timeout) {
  std::string line;
  const bool up = xtest::pollUntil(
      [&] {
        line = probe({"window", title});
        return field(line, "found") == "1" && field(line, "visible") == "1";
      },
      timeout, 100ms);
  if (!up) return std::nullopt;
  return line;
}

e2e::Shown Desktop::shown(Point origin) {
  const int y = origin.y + e2e::kImageAt.y + e2e::kDiscCentre;
  const int centre = origin.x + e2e::kImageAt.x + e2e::kDiscCentre;
  return e2e::shownBy(x.pixel(centre - 40, y), x.pixel(centre - 50, y));
}

void Desktop::shot(const std::string& label) {
  if (const auto path = e2e::shotPath(label)) {
    std::error_code ignored;
    std::filesystem::create_directories(path->parent_path(), ignored);
    xtest::screenshot(server.display(), *path);
  }
}

void Desktop::endServer() {
  xtest::ProcessOptions o;
  o.argv = {"wineserver", "-k"};
  o.setEnv = env();
  xtest::Process kill(o);
  kill.waitExit(20s);
}

}  // namespace wine
