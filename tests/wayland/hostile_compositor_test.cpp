// The program against a compositor that lets it down (hostile_compositor.c), and against
// Wayland set-ups that fail before any window. One table holds every case: the compositor's
// behaviour, how the program is started, what is done to it once the compositor's log shows
// it got as far as it will, and what it must give: an exit code with its line on standard
// error, within a second of the signal or the close, with no CPU spent while it waits and
// its memory and buffers bounded.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "xtest.h"

namespace {

using namespace std::chrono_literals;

#ifdef HOVER_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr const char* kSocket = "hostile-0";
// The compositor's output mode: a configured size is drawn within it.
constexpr int kOutputWidth = 1920;
constexpr int kOutputHeight = 1080;

enum class Then {
  Nothing,   // the program ends by itself
  Signal,    // the row's signal to the program
  Close,     // the compositor closes the toplevel
  Release,   // the compositor releases the buffers it held, then the row's signal
  CloseBox,  // the compositor closes a box, the window must draw the line awaited, then close
};

struct Case {
  const char* name;
  // What the program did before it was mended; empty where it held already.
  const char* before = "";

  // The compositor's mode and options (none: no compositor, nothing listens).
  const char* mode = nullptr;
  std::vector<std::string> options{};

  // The program's environment ({socket}: the compositor's socket name) and DISPLAY: a
  // private X server of its own when set, unset otherwise. shell runs the program under
  // sh -c with this before it ("ulimit -v 8192;").
  std::vector<std::pair<std::string, std::string>> env{{"WAYLAND_DISPLAY", "{socket}"},
                                                       {"HOVER_BACKEND", "wayland"}};
  bool xServer = false;
  const char* shell = nullptr;

  // A line the compositor's log (or, with awaitStderr, the program's standard error) must
  // show before the program is measured, then what is done to it.
  const char* await = nullptr;
  bool awaitStderr = false;
  Then then = Then::Nothing;
  const char* awaitAfterBox = nullptr;
  int signal = SIGTERM;

  // What it must give.
  int exitCode = 0;
  std::string message{};  // a line standard error must hold; empty: nothing on it
  std::optional<int> commits{};  // how many frames the compositor was given, when it matters
  bool withinOutput = false;     // every frame no larger than the output
  long maxPeakKiB = 96 * 1024;   // VmHWM
};

// clang-format off
const Case kCases[] = {
    // --- a compositor that stops answering -------------------------------------------------
    // Silent from the first request: the registry's round trip hears the quit signals too.
    {.name = "SilentAtStartTerm", .before = "ended by SIGTERM's default action (status 143)",
     .mode = "mute", .await = "client", .then = Then::Signal},
    {.name = "SilentAtStartHangUp", .mode = "mute", .await = "client", .then = Then::Signal,
     .signal = SIGHUP},
    {.name = "SilentAtStartInterrupt", .mode = "mute", .await = "client", .then = Then::Signal,
     .signal = SIGINT, .exitCode = 130},
    {.name = "SilentAfterToplevelTerm", .before = "hung in the configure round trip, deaf to SIGTERM and SIGHUP",
     .mode = "silent", .await = "toplevel", .then = Then::Signal},
    {.name = "SilentAfterToplevelHangUp", .mode = "silent", .await = "toplevel", .then = Then::Signal,
     .signal = SIGHUP},
    {.name = "NeverConfiguresTerm", .before = "round trips at 500 ms of CPU a second for ever, deaf to SIGTERM",
     .mode = "noconfigure", .await = "toplevel", .then = Then::Signal},
    {.name = "NeverConfiguresInterrupt", .mode = "noconfigure", .await = "toplevel", .then = Then::Signal,
     .signal = SIGINT, .exitCode = 130},
    {.name = "NeverConfiguresClose", .mode = "noconfigure", .await = "toplevel", .then = Then::Close},
    // Four frames of growing sizes, then a fifth size that needs a buffer the compositor
    // holds none free for: nothing is drawn into a held one, and the program waits in its
    // loop.
    {.name = "NeverReleasesClose", .before = "blocked for ever in the buffer wait after the fourth commit; close and SIGTERM unheard",
     .mode = "norelease", .options = {"--count", "8"}, .await = "configure 340 340", .then = Then::Close,
     .commits = 4},
    {.name = "NeverReleasesTerm", .mode = "norelease", .options = {"--count", "8"},
     .await = "configure 340 340", .then = Then::Signal, .commits = 4},
    // Released late: the frame that waited comes.
    {.name = "ReleasesLate", .mode = "holdrelease", .options = {"--count", "4"},
     .await = "configure 340 340", .then = Then::Release, .commits = 5},

    // --- sizes and scales --------------------------------------------------------------------
    {.name = "Huge16384AtScale1", .before = "peaked at 3.2 GB",
     .mode = "normal", .options = {"--size", "16384x16384"}, .await = "commit", .then = Then::Signal,
     .withinOutput = true},
    {.name = "Huge2000AtScale8", .before = "peaked at 3.0 GB",
     .mode = "normal", .options = {"--size", "2000x2000", "--scale", "8"}, .await = "commit",
     .then = Then::Signal, .withinOutput = true},
    {.name = "Huge16384AtScale8Close", .before = "the out-of-memory box came back whenever dismissed; close ignored",
     .mode = "normal", .options = {"--size", "16384x16384", "--scale", "8"}, .await = "commit",
     .then = Then::Close, .withinOutput = true},
    // The output's size is more than an 16 MiB address space holds: the out-of-memory box
    // comes up, and behind it the window goes back to its designed size.
    {.name = "OutOfMemoryFallsBack", .before = "the box came back every time it was dismissed",
     .mode = "normal", .options = {"--size", "1920x1080"}, .shell = "ulimit -v 16384;",
     .await = "commit", .then = Then::CloseBox, .awaitAfterBox = "commit 285 289"},
    {.name = "ConfigureNegative", .mode = "normal", .options = {"--size", "-100x-100"}, .await = "commit",
     .then = Then::Signal},
    {.name = "ConfigureIntMax", .mode = "normal", .options = {"--size", "2147483647x2147483647"},
     .await = "commit", .then = Then::Signal},
    {.name = "ScaleZero", .mode = "normal", .options = {"--scale", "0"}, .await = "commit", .then = Then::Signal},
    {.name = "ScaleMinusOne", .mode = "normal", .options = {"--scale", "-1"}, .await = "commit",
     .then = Then::Signal},
    {.name = "Scale1000", .mode = "normal", .options = {"--scale", "1000"}, .await = "commit",
     .then = Then::Signal},

    // --- storms and cut connections ----------------------------------------------------------
    {.name = "ConfigureStorm", .mode = "storm", .options = {"--count", "5000", "--size", "400x400"},
     .await = "commit 400 400", .then = Then::Signal},
    // As many as libwayland-client's buffer takes pongs before the compositor reads again.
    {.name = "PingStorm", .mode = "pingstorm", .options = {"--count", "300"}, .await = "pong",
     .then = Then::Signal},
    {.name = "CutAfterToplevel", .mode = "cut", .exitCode = 1,
     .message = "hover: lost the connection to the Wayland compositor"},

    // --- set-ups that fail before any window -------------------------------------------------
    {.name = "RefusedFallsBackToX11", .before = "exit 1 although DISPLAY answered",
     .mode = "refuse", .env = {{"WAYLAND_DISPLAY", "{socket}"}}, .xServer = true,
     .await = "using X11 instead", .awaitStderr = true, .then = Then::Signal,
     .message = "hover: the Wayland compositor at \"hostile-0\" closed the connection"},
    // A compositor that never answers the first round trip is given up after a few seconds.
    {.name = "SilentAtStartFallsBackToX11", .before = "held for ever although DISPLAY answered",
     .mode = "mute", .env = {{"WAYLAND_DISPLAY", "{socket}"}}, .xServer = true,
     .await = "using X11 instead", .awaitStderr = true, .then = Then::Signal,
     .message = "hover: the Wayland compositor at \"hostile-0\" did not answer within 5 seconds"},
    {.name = "SilentAtStartWithoutX11", .before = "held for ever",
     .mode = "mute", .exitCode = 1,
     .message = "the Wayland compositor at \"hostile-0\" did not answer within 5 seconds"},
    {.name = "RefusedWithoutX11", .before = "the X11 backend's \"DISPLAY is not set\", though Wayland was tried",
     .mode = "refuse", .env = {{"WAYLAND_DISPLAY", "{socket}"}}, .exitCode = 1,
     .message = "the Wayland compositor at \"hostile-0\" closed the connection"},
    {.name = "WaylandDisplayEscaped", .before = "the escape sequence and line break went to the terminal",
     .env = {{"WAYLAND_DISPLAY", "nowhere\x1b[2J\n"}, {"HOVER_BACKEND", "wayland"}}, .exitCode = 1,
     .message = "cannot connect to a Wayland compositor at \"nowhere\\x1B[2J\\x0A\""},
    {.name = "WaylandSocketNamed", .before = "named \"wayland-0\", which was never tried",
     .env = {{"WAYLAND_SOCKET", "abc"}, {"HOVER_BACKEND", "wayland"}}, .exitCode = 1,
     .message = "cannot connect to a Wayland compositor at WAYLAND_SOCKET \"abc\""},
    {.name = "BackendVariableEscaped", .before = "the escape sequence went to the terminal",
     .env = {{"HOVER_BACKEND", "x11\x1b[1m"}}, .exitCode = 1,
     .message = "HOVER_BACKEND is \"x11\\x1B[1m\"; it can be \"wayland\" or \"x11\""},
    // Too little to map the program's libraries: it never runs, and the dynamic loader's
    // one line and exit code are what the user gets.
    {.name = "AddressSpaceTooSmallToLoad", .mode = "normal", .env = {{"WAYLAND_DISPLAY", "{socket}"}},
     .shell = "ulimit -v 8192;", .exitCode = 127, .message = "error while loading shared libraries"},
};
// clang-format on

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool hasLine(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

template <class Check>
bool waitFor(Check check, xtest::Duration bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!check()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The sizes of the frames committed, from the compositor's log.
std::vector<std::pair<int, int>> commitsIn(const std::string& log) {
  std::vector<std::pair<int, int>> sizes;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    int w = 0, h = 0;
    if (std::sscanf(line.c_str(), "commit %d %d", &w, &h) == 2 && w > 0) sizes.emplace_back(w, h);
  }
  return sizes;
}

class HostileCompositor : public ::testing::TestWithParam<Case> {};

TEST_P(HostileCompositor, EndsAsItMust) {
  const Case& c = GetParam();
  if (c.shell != nullptr && kSanitized) GTEST_SKIP() << "a limit leaves the sanitizers no room";
  xtest::TempDir dir;
  const auto log = dir.path() / "compositor.log";
  const auto err = dir.path() / "stderr.txt";

  std::unique_ptr<xtest::Process> compositor;
  if (c.mode != nullptr) {
    xtest::ProcessOptions o;
    o.argv = {HOSTILE_COMPOSITOR, "--socket", kSocket, "--log", log.string(), "--mode", c.mode};
    o.argv.insert(o.argv.end(), c.options.begin(), c.options.end());
    o.setEnv = {{"XDG_RUNTIME_DIR", dir.path().string()}};
    compositor = std::make_unique<xtest::Process>(o);
    ASSERT_TRUE(waitFor([&] { return hasLine(readFile(log), "listening"); }, 10s));
  }
  std::unique_ptr<xtest::XServer> server;
  if (c.xServer) server = std::make_unique<xtest::XServer>();

  xtest::ProcessOptions p;
  if (c.shell != nullptr) {
    p.argv = {"/bin/sh", "-c", std::string(c.shell) + " exec \"$0\"", HOVER_EXE};
  } else {
    p.argv = {HOVER_EXE};
  }
  p.setEnv = {{"XDG_RUNTIME_DIR", dir.path().string()}};
  for (auto [name, value] : c.env) {
    if (value == "{socket}") value = kSocket;
    p.setEnv.emplace_back(name, value);
  }
  if (server) p.setEnv.emplace_back("DISPLAY", server->display());
  p.unsetEnv = {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "HOVER_BACKEND"};
  if (!server) p.unsetEnv.push_back("DISPLAY");
  p.stderrPath = err;
  xtest::Process program(p);

  if (c.await != nullptr) {
    const auto& watched = c.awaitStderr ? err : log;
    ASSERT_TRUE(waitFor([&] { return hasLine(readFile(watched), c.await); }, 10s))
        << "never came: " << c.await << "\nlog:\n" << readFile(log) << "stderr:\n" << readFile(err);
    // Waiting on a compositor that does nothing more costs nothing: a second of it.
    const auto before = xtest::cpuTicksOf(program.pid());
    std::this_thread::sleep_for(1s);
    const auto after = xtest::cpuTicksOf(program.pid());
    ASSERT_TRUE(before && after) << "the program ended early: " << readFile(err);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    EXPECT_LE((*after - *before) * 1000 / ticksPerSecond, 100) << "ms of CPU in a second of waiting";
    if (const auto peak = xtest::procStatus(program.pid(), "VmHWM")) {
      EXPECT_LE(*peak, c.maxPeakKiB) << "KiB at the peak";
    }
  }

  switch (c.then) {
    case Then::Nothing: break;
    case Then::Signal: kill(program.pid(), c.signal); break;
    case Then::Close: kill(compositor->pid(), SIGUSR1); break;
    case Then::Release: {
      const std::size_t held = commitsIn(readFile(log)).size();
      kill(compositor->pid(), SIGUSR2);
      EXPECT_TRUE(waitFor([&] { return commitsIn(readFile(log)).size() > held; }, 5s))
          << "no frame after the release:\n" << readFile(log);
      kill(program.pid(), c.signal);
      break;
    }
    case Then::CloseBox:
      kill(compositor->pid(), SIGUSR1);
      EXPECT_TRUE(waitFor([&] { return hasLine(readFile(log), c.awaitAfterBox); }, 5s))
          << "never came: " << c.awaitAfterBox << "\nlog:\n" << readFile(log);
      kill(compositor->pid(), SIGUSR1);
      break;
  }
  const auto code = program.waitExit(c.then == Then::Nothing ? 10s : 1s);
  ASSERT_TRUE(code.has_value()) << "still running a second after being told to end";
  EXPECT_EQ(*code, c.exitCode) << readFile(err);

  const std::string text = readFile(err);
  if (c.message.empty()) {
    EXPECT_EQ(text, "");
  } else {
    EXPECT_TRUE(hasLine(text, c.message)) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "an escape sequence reached the terminal";
  }

  const auto sizes = commitsIn(readFile(log));
  if (c.commits) {
    EXPECT_EQ(sizes.size(), static_cast<std::size_t>(*c.commits)) << readFile(log);
  }
  for (const auto& [w, h] : sizes) {
    if (c.withinOutput) {
      EXPECT_TRUE(w <= kOutputWidth && h <= kOutputHeight) << w << " x " << h << " committed";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileCompositor, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
