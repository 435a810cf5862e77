// What the Windows program's end-to-end tests start from: wine's virtual desktop filling a
// private Xvfb of the X kit, so that Win32 screen coordinates are the screen's pixels; the
// program and its helpers run under wine on it. What the system knows of a window comes
// from probe.exe, one line of "key=value" words.
//
// Needs HOVER_WIN32_BUILD (the cross build, with app/hover.exe and tests/win32/probe.exe
// and launch.exe) and WINEPREFIX, a prefix set up as the Windows suite's script sets it up
// (the desktop's size, no crash dialog, the fonts in place).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session.h"
#include "xtest.h"

namespace wine {

using e2e::Point;
using namespace std::chrono_literals;

// A program under wine, its output in files of its own.
class Program {
 public:
  // `env`: "NAME=value" words added to the inherited ones.
  Program(const std::vector<std::string>& env, const std::vector<std::string>& wineArgs,
          const std::filesystem::path& logs);
  // Its exit code, once it has ended within `timeout`; it is killed when it has not.
  std::optional<int> finish(xtest::Duration timeout = 10s);
  bool running() { return process_->running(); }
  [[nodiscard]] std::string output() const;

 private:
  std::filesystem::path out_;
  std::unique_ptr<xtest::Process> process_;
};

class Desktop {
 public:
  // The one desktop of the run: made on first use. The prefix's wineserver is ended first,
  // as it may hold a desktop on another display, and again when the run ends.
  static Desktop& get();
  ~Desktop();

  // False, with the reason, when the environment does not name a build and a prefix.
  static bool configured(std::string* why);
  static std::filesystem::path build();
  static std::filesystem::path hoverExe() { return build() / "app" / "hover.exe"; }
  static std::filesystem::path launchExe() { return build() / "tests" / "win32" / "launch.exe"; }
  // The Windows name of a file: the prefix's drive Z: is the Unix root.
  static std::string windowsPath(const std::filesystem::path& p);

  std::unique_ptr<Program> run(const std::vector<std::string>& wineArgs);
  // probe.exe's line for these arguments, empty when it did not end.
  std::string probe(const std::vector<std::string>& args);
  static std::string field(const std::string& line, const std::string& key);
  // A "window TITLE" line of a window that is there and visible, after polling for it.
  std::optional<std::string> waitWindow(const std::string& title, xtest::Duration timeout);
  static std::optional<Point> pointField(const std::string& line, const std::string& key);

  // Which picture Image1 shows, read from two pixels of its centre row; the client area's
  // top-left at `origin` on the screen.
  e2e::Shown shown(Point origin);
  void shot(const std::string& label);

  xtest::XServer server;
  xtest::Connection x;

 private:
  Desktop();
  void endServer();
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> env() const;
  xtest::TempDir logs_;
  int runs_ = 0;
};

}  // namespace wine
