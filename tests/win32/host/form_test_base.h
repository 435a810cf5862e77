// What the tests that start hover.exe one at a time have in common: a run of the program,
// the probe's last line about its window, and the client area's pixels on the screen.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wine_desktop.h"

namespace wine {

class FormTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(Desktop::configured(&why)) << why;
  }

  // Starts the program with these wine arguments and waits for Form1 to be up.
  bool start(const std::vector<std::string>& wineArgs = {Desktop::hoverExe().string()}) {
    program = d.run(wineArgs);
    const auto up = d.waitWindow("Form1", 60s);
    if (!up) return false;
    line = *up;
    return true;
  }
  std::string field(const std::string& key) const { return Desktop::field(line, key); }
  bool refresh() {
    line = d.probe({"window", "Form1"});
    return field("found") == "1";
  }
  Point origin() const { return Desktop::pointField(line, "origin").value_or(Point{-1000, -1000}); }

  xtest::Rgb clientPixel(int x, int y) {
    const Point o = origin();
    return d.x.pixel(o.x + x, o.y + y);
  }
  // Waits for the screen to show `rgb` at client (x, y): a repaint after a request the
  // program handles in its own time.
  bool waitClientPixel(int x, int y, xtest::Rgb rgb, xtest::Duration timeout = 5s) {
    return xtest::pollUntil([&] { return clientPixel(x, y) == rgb; }, timeout, 50ms);
  }
  bool painted() { return waitClientPixel(83, 67, e2e::kRed, 10s); }
  bool waitShown(e2e::Shown s) {
    return xtest::pollUntil([&] { return d.shown(origin()) == s; });
  }
  void moveInClient(int x, int y) {
    const Point o = origin();
    d.x.movePointer(o.x + x, o.y + y);
  }
  // Closes Form1 as the system menu's Close does; the program's exit code, nothing when it
  // did not end.
  std::optional<int> close() {
    d.probe({"close", "Form1"});
    return program->finish();
  }

  Desktop& d = Desktop::get();
  std::unique_ptr<Program> program;
  std::string line;  // the probe's last "window Form1" line
};

}  // namespace wine
