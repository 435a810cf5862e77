// What the backend reads from its own command line.
#include <gtest/gtest.h>

#include "toolkit/posix/process_info.h"
#include "toolkit/x11/startup_notification.h"

namespace x11test {
namespace {

using tk::ShowState;

TEST(X11ProcessInfo, LauncherShowStateOptions) {
  struct Case {
    std::vector<std::string> arguments;
    ShowState state;
  };
  const Case cases[] = {
      {{"hover"}, ShowState::Normal},
      {{"hover", "-iconic"}, ShowState::Minimized},
      {{"hover", "-maximized"}, ShowState::Maximized},
      {{"hover", "-maximized", "-iconic"}, ShowState::Minimized},
      {{"hover", "--iconic", "iconic", "-geometry", "10x10"}, ShowState::Normal},
      {{"-iconic"}, ShowState::Normal},  // the program's own name is not an option
      {{}, ShowState::Normal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tk::posix::showStateFromArguments(c.arguments), c.state)
        << ::testing::PrintToString(c.arguments);
  }
}

TEST(X11ProcessInfo, ClassNameIsTheProgramNameCapitalised) {
  EXPECT_EQ(tk::posix::programName({"/usr/local/bin/hover", "-iconic"}), "hover");
  EXPECT_EQ(tk::posix::programName({"hover"}), "hover");
  // Without an argv[0] the name is the executable's own, never a name of some program.
  EXPECT_EQ(tk::posix::programName({}), "x11_tests");
  EXPECT_EQ(tk::posix::programName({"", "-iconic"}), "x11_tests");
  EXPECT_EQ(tk::posix::className("hover"), "Hover");
  EXPECT_EQ(tk::posix::className("Hover"), "Hover");
  EXPECT_EQ(tk::posix::className("x11_tests"), "X11_tests");
}

}  // namespace
}  // namespace x11test

namespace x11test {
namespace {

TEST(X11StartupNotification, TimestampEndsTheStartupId) {
  const std::pair<const char*, long> cases[] = {
      {"launcher-12-host-hover-0_TIME4711", 4711},
      {"host;1234;5678_TIME0", 0},
      {"no timestamp", -1},
      {"trailing_TIME", -1},
      {"bad_TIME12x", -1},
      {"huge_TIME99999999999", -1},
      {"a_TIME5_TIME6", 6},
  };
  for (const auto& [id, time] : cases) EXPECT_EQ(tk::x11::startupTimestamp(id), time) << id;
}

}  // namespace
}  // namespace x11test
