// Short runs of the program under valgrind's memcheck: start, a few moves on and off the
// disc, and an end, each of the ways the program ends. Any memory error, and anything
// definitely or indirectly lost, fails the run; tests/valgrind.supp holds the only
// exceptions, what libX11, Xft and fontconfig keep by design.
#include <signal.h>

#include <filesystem>
#include <sstream>
#include <string_view>

#include "session.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;
using e2e::Session;
using e2e::Shown;
using xtest::WindowId;

// Set apart from the program's own exit codes, 0 and 1.
constexpr int kErrorExitCode = 99;

enum class End { DeleteWindow, Sigterm, RefusedTimer };

struct MemcheckCase {
  const char* name;
  End end;
};

std::vector<std::string> memcheckArgs() {
  return {"--error-exitcode=" + std::to_string(kErrorExitCode),
          "--leak-check=full",
          "--show-leak-kinds=definite,indirect",
          "--errors-for-leak-kinds=definite,indirect",
          "--num-callers=40",
          std::string("--suppressions=") + VALGRIND_SUPPRESSIONS,
          HOVER_EXE};
}

// valgrind's closing lines, for the figures: "==PID==   total heap usage: ..." and the like.
std::string summary(const std::string& name, const std::string& log) {
  std::string out;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("==", 0) != 0) continue;
    const auto text = line.find_first_not_of(' ', line.find("== ", 2) + 2);
    if (text == std::string::npos) continue;
    for (const char* kind : {"total heap usage", "in use at exit", "ERROR SUMMARY"}) {
      if (line.compare(text, std::string_view(kind).size(), kind) == 0) {
        out += "[ figures  ] memcheck " + name + ": " + line.substr(text) + "\n";
      }
    }
  }
  return out;
}

class Memcheck : public testing::TestWithParam<MemcheckCase> {};

TEST_P(Memcheck, FindsNoErrorAndNoLeak) {
  if (!std::filesystem::exists("/usr/bin/valgrind")) GTEST_SKIP() << "valgrind is not installed";
  const End end = GetParam().end;
  std::vector<std::pair<std::string, std::string>> env;
  if (end == End::RefusedTimer) {
    if (std::string(FAIL_TIMERFD_LIB).empty()) GTEST_SKIP() << "no timer-refusing library";
    env.emplace_back("LD_PRELOAD", FAIL_TIMERFD_LIB);
  }
  Session s(xtest::WmKind::Openbox);
  s.launch(memcheckArgs(), env, "valgrind");
  int expectedExit = 0;

  if (end == End::RefusedTimer) {
    // The start-up box, then exit code 1.
    const auto box = s.x.findClient("Application Error", 120s);
    ASSERT_TRUE(box) << s.program->stderrText();
    xtest::pollUntil([&] {
      if (s.x.exists(*box)) s.x.sendDeleteWindow(*box);
      return !s.program->running();
    }, 60s, 500ms);
    expectedExit = 1;
  } else {
    const auto w = s.x.findClient("Form1", 120s);
    ASSERT_TRUE(w) << s.program->stderrText();
    ASSERT_TRUE(xtest::pollUntil([&] { return s.shown(*w) == Shown::Normal; }, 60s))
        << s.program->stderrText();
    for (int i = 0; i < 3; ++i) {
      s.x.moveInClient(*w, 83, 67);
      EXPECT_TRUE(xtest::pollUntil([&] { return s.shown(*w) == Shown::Hover; }, 30s));
      s.x.moveInClient(*w, 10, 10);
      EXPECT_TRUE(xtest::pollUntil([&] { return s.shown(*w) == Shown::Normal; }, 30s));
    }
    if (end == End::DeleteWindow) {
      s.x.sendDeleteWindow(*w);
    } else {
      ::kill(s.program->pid(), SIGTERM);
    }
  }

  const auto code = s.program->waitExit(180s);
  const std::string log = s.program->stderrText();
  std::fputs(summary(GetParam().name, log).c_str(), stdout);
  ASSERT_TRUE(code) << "still running under memcheck after 180 s";
  EXPECT_EQ(*code, expectedExit) << (*code == kErrorExitCode ? "memcheck found errors:\n" : "")
                                 << log;
  EXPECT_NE(log.find("ERROR SUMMARY: 0 errors"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Ends, Memcheck,
                         testing::Values(MemcheckCase{"CloseByWmDeleteWindow", End::DeleteWindow},
                                         MemcheckCase{"Sigterm", End::Sigterm},
                                         MemcheckCase{"RefusedTimer", End::RefusedTimer}),
                         [](const testing::TestParamInfo<MemcheckCase>& p) {
                           return p.param.name;
                         });

}  // namespace
}  // namespace reliability
