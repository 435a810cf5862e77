// Where the environment points at a compositor that is not there (no runtime directory,
// no socket, a socket nobody listens on), the program comes up on X11, as it would with no
// Wayland at all.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "session.h"

namespace e2e {
namespace {

using xtest::WmKind;

// A socket file nobody listens on, as a compositor that died leaves it.
void leaveDeadSocket(const std::filesystem::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  close(fd);
}

enum class Runtime { Empty, Unset, DeadSocket, DeadSocketByPath };

struct Case {
  const char* name;
  Runtime runtime;
  // Whether Wayland is tried at all, and so a line says the program fell back to X11.
  bool socketThere;
};

class X11Run : public testing::TestWithParam<Case> {};

TEST_P(X11Run, ComesUpOnX11WhereNoCompositorAnswers) {
  xtest::TempDir runtime;
  std::vector<std::pair<std::string, std::string>> env{{"XDG_RUNTIME_DIR", runtime.path()},
                                                       {"WAYLAND_DISPLAY", ""}};
  switch (GetParam().runtime) {
    case Runtime::Empty:
      break;
    case Runtime::Unset:
      env = {{"XDG_RUNTIME_DIR", ""}, {"WAYLAND_DISPLAY", "wayland-0"}};
      break;
    case Runtime::DeadSocket:
      leaveDeadSocket(runtime.path() / "wayland-0");
      break;
    case Runtime::DeadSocketByPath:
      leaveDeadSocket(runtime.path() / "elsewhere");
      env = {{"WAYLAND_DISPLAY", runtime.path() / "elsewhere"}};
      break;
  }
  Session s(WmKind::NoWm);
  s.launch({}, env);
  const auto w = s.x.findClient("Form1");
  ASSERT_TRUE(w) << "no Form1; standard error:\n" << s.program->stderrText();
  EXPECT_TRUE(waitPainted(s.x, *w));
  const std::string err = s.program->stderrText();
  EXPECT_EQ(err.find("using X11 instead") != std::string::npos, GetParam().socketThere) << err;
}

INSTANTIATE_TEST_SUITE_P(Environments, X11Run,
                         testing::Values(Case{"NoSocket", Runtime::Empty, false},
                                         Case{"NoRuntimeDirectory", Runtime::Unset, false},
                                         Case{"DeadSocket", Runtime::DeadSocket, true},
                                         Case{"DeadSocketByPath", Runtime::DeadSocketByPath, true}),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace e2e
