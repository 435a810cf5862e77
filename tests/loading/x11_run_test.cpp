// An X11 run maps the X11 module and Xlib and nothing of Wayland, however the environment
// points at a compositor that is not there; where a socket is there but nobody answers,
// the program comes up on X11 all the same.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "mapped.h"
#include "session.h"

namespace loading {
namespace {

using e2e::Session;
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
};

class X11Run : public testing::TestWithParam<Case> {};

TEST_P(X11Run, MapsNothingOfWaylandWhereNoCompositorAnswers) {
  xtest::TempDir runtime;
  std::vector<std::pair<std::string, std::string>> env{{"XDG_RUNTIME_DIR", runtime.path()},
                                                       {"WAYLAND_DISPLAY", ""}};
  bool socketThere = false;
  switch (GetParam().runtime) {
    case Runtime::Empty:
      break;
    case Runtime::Unset:
      env = {{"XDG_RUNTIME_DIR", ""}, {"WAYLAND_DISPLAY", "wayland-0"}};
      break;
    case Runtime::DeadSocket:
      leaveDeadSocket(runtime.path() / "wayland-0");
      socketThere = true;
      break;
    case Runtime::DeadSocketByPath:
      leaveDeadSocket(runtime.path() / "elsewhere");
      env = {{"WAYLAND_DISPLAY", runtime.path() / "elsewhere"}};
      socketThere = true;
      break;
  }
  Session s(WmKind::NoWm);
  s.launch({}, env);
  const auto w = s.x.findClient("Form1");
  ASSERT_TRUE(w) << "no Form1; standard error:\n" << s.program->stderrText();
  ASSERT_TRUE(e2e::waitPainted(s.x, *w));

  const auto files = mappedFiles(s.program->pid());
  EXPECT_TRUE(maps(files, "toolkit-x11.so") && maps(files, "libX11.so")) << listed(files);
  if (!socketThere) {
    EXPECT_FALSE(maps(files, "toolkit-wayland.so") || maps(files, "libwayland-client.so"))
        << listed(files);
  }
}

INSTANTIATE_TEST_SUITE_P(Environments, X11Run,
                         testing::Values(Case{"NoSocket", Runtime::Empty},
                                         Case{"NoRuntimeDirectory", Runtime::Unset},
                                         Case{"DeadSocket", Runtime::DeadSocket},
                                         Case{"DeadSocketByPath", Runtime::DeadSocketByPath}),
                         [](const testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace loading
