// The program in hostile environments and among hostile peers, end to end. One table holds
// every case: the server, how the program is started, what a misbehaving client
// (client.cpp) does to it, and what the program must give: an exit code with its line on
// standard error, or its window in place with the picture right and hover working.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "pictures/disc.h"
#include "screen.h"
#include "xtest.h"

namespace hostile {
namespace {

using namespace std::chrono_literals;
using xtest::Rgb;
using xtest::WindowId;

#ifdef HOVER_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Case {
  const char* name;
  // What the program did before it was mended; empty where it held already.
  const char* before = "";

  // The server: screen 0 as WxHxD, the default visual's class (Xvfb -cc), the density.
  const char* screen = "1280x1024x24";
  const char* visualClass = nullptr;
  std::optional<int> dpi{};

  // The start. DISPLAY ({display} is the server's ":N", {number} its N; null leaves it
  // unset), other variables ({fifo} names a named pipe in the directory {dir}), the
  // launcher's options (launcher.cpp), the root's resource database, and a refused timer,
  // which brings up the start-up error box in place of the window.
  const char* display = "{display}";
  std::vector<std::pair<std::string, std::string>> env{};
  std::vector<std::string> launch{};
  std::string resources{};
  bool refuseTimer = false;

  // The misbehaving client: one started before the program, and one once the window (or
  // the start-up box) shows; {form1}, {leader} and {box} name the program's windows. Then a
  // signal to the program.
  std::vector<std::string> peer{};
  std::vector<std::string> then{};
  int signal = 0;

  // What it must give: an exit code, or nothing for a program that keeps running and
  // showing its window at `client` with the right picture, then closes with 0; and a line
  // standard error must hold.
  std::optional<int> exitCode{};
  std::string message{};
  xtest::Rect client{193, 166, 285, 289};
  // Limits leave the sanitizers' runtime no room: its shadow memory, and the pipe through
  // which it checks memory before it reports.
  bool sanitizerSafe = true;
};

constexpr const char* kNotADisplayName = "is not a display name of the form [host]:display[.screen]";
constexpr const char* kTimerRefused = "Not enough timers available";
constexpr const char* kDestroyed = "hover: another client destroyed the program's window";
const std::string kBigText(100000, 'x');
const std::string kLongDisplay = kBigText + ":0";

// clang-format off
const Case kCases[] = {
    // --- DISPLAY ------------------------------------------------------------------------------
    {.name = "DisplayScreenMinusOne", .before = "segmentation fault: Xlib took screen -1 and indexed before its screen table",
     .display = "{display}.-1", .exitCode = 1, .message = kNotADisplayName},
    {.name = "DisplayScreenPastLong", .before = "segmentation fault: strtoul's overflow made screen -1",
     .display = "{display}.99999999999999999999", .exitCode = 1, .message = kNotADisplayName},
    {.name = "DisplayScreenWrapsToZero", .before = "screen 2^32 was taken as screen 0",
     .display = "{display}.4294967296", .exitCode = 1, .message = kNotADisplayName},
    {.name = "DisplaySignedScreen", .before = "taken as screen 0", .display = "{display}.+0", .exitCode = 1, .message = kNotADisplayName},
    {.name = "DisplayWithEscapes", .display = "\x1b[31m{display}\n", .exitCode = 1,
     .message = "DISPLAY \"\\x1B[31m:"},
    {.name = "DisplayVeryLong", .before = "the whole 100,000-byte value went into the message",
     .display = kLongDisplay.c_str(), .exitCode = 1,
     .message = "xxxxxxxx\"... is not a display name"},
    {.name = "DisplaySocketPath", .display = "/tmp/.X11-unix/X{number}", .exitCode = 1, .message = kNotADisplayName},
    {.name = "DisplayUnset", .display = nullptr, .exitCode = 1, .message = "DISPLAY is not set"},
    {.name = "DisplayUnixHostAndScreen", .display = "unix:{number}.0"},
    {.name = "DisplayProtocolAndLeadingZero", .display = "unix/:0{number}"},

    // --- the rest of the environment -----------------------------------------------------
    {.name = "XauthorityDevZero", .before = "spun for ever in Xlib reading zero-length entries",
     .env = {{"XAUTHORITY", "/dev/zero"}}, .exitCode = 1, .message = "XAUTHORITY \"/dev/zero\" is not a regular file"},
    {.name = "XauthorityNamedPipe", .before = "blocked for ever opening the pipe",
     .env = {{"XAUTHORITY", "{fifo}"}}, .exitCode = 1, .message = "is not a regular file"},
    {.name = "XauthorityMissing", .env = {{"XAUTHORITY", "/nonexistent/.Xauthority"}}},
    {.name = "FontconfigFileDevZero", .before = "hung deaf to SIGTERM while fontconfig read /dev/zero",
     .env = {{"FONTCONFIG_FILE", "/dev/zero"}}, .exitCode = 1, .message = "FONTCONFIG_FILE names neither"},
    {.name = "FontconfigFileNamedPipeOnItsPath", .before = "blocked for ever opening the pipe",
     .env = {{"FONTCONFIG_FILE", "fifo"}, {"FONTCONFIG_PATH", "/nonexistent:{dir}"}}, .exitCode = 1,
     .message = "FONTCONFIG_FILE names neither"},
    {.name = "LocaleGarbage", .env = {{"LANG", kBigText}, {"LC_ALL", "\xff\xfe@@"}}},
    {.name = "NoArguments", .launch = {"--no-arguments"}},
    {.name = "Argv0WithEscapesAndNewline", .before = "the escape sequence and the line break started every message",
     .launch = {"--argv0", "\x1b[2J\nfake: "}, .then = {"destroy", "{form1}"}, .exitCode = 1, .message = kDestroyed},
    {.name = "Argv0Long", .launch = {"--argv0", std::string(100000, 'a')}, .then = {"destroy", "{form1}"},
     .exitCode = 1, .message = kDestroyed},

    // --- standard descriptors, signals, limits -------------------------------------------------
    {.name = "StderrClosedStartupError", .before = "hung deaf to SIGTERM: the error text went into the X connection, descriptor 2",
     .launch = {"--close", "2"}, .refuseTimer = true, .exitCode = 1},
    {.name = "AllStreamsClosed", .launch = {"--close", "0", "--close", "1", "--close", "2"}},
    {.name = "StdinClosedStartupError", .launch = {"--close", "0"}, .refuseTimer = true, .exitCode = 1, .message = kTimerRefused},
    {.name = "SighupShutsDown", .before = "SIGHUP killed the program without its shutdown (129)",
     .signal = SIGHUP, .exitCode = 0},
    {.name = "SighupIgnoredAtStart", .launch = {"--ignore", "HUP"}, .signal = SIGHUP},
    {.name = "SigintIgnoredAtStart", .before = "the inherited ignored SIGINT was read from the signalfd: exit 130",
     .launch = {"--ignore", "INT"}, .signal = SIGINT},
    {.name = "SigtermIgnoredAtStart", .before = "the inherited ignored SIGTERM ended the program",
     .launch = {"--ignore", "TERM"}, .signal = SIGTERM},
    {.name = "FiveDescriptors", .launch = {"--nofile", "5"}, .exitCode = 1, .message = kTimerRefused,
     .sanitizerSafe = false},
    {.name = "AddressSpace32MiB", .launch = {"--address-space", "33554432"}, .sanitizerSafe = false},

    // --- the density ---------------------------------------------------------------------------
    {.name = "XftDpiRoundsToZero", .before = "every error box one pixel high",
     .resources = "Xft.dpi: 0.4\n", .refuseTimer = true, .exitCode = 1, .message = "ignoring Xft.dpi \"0.4\""},
    {.name = "XftDpiHuge", .before = "a box 44,078 pixels high: BadValue for its pixmap, an X error for every paint",
     .resources = "Xft.dpi: 100000\n", .refuseTimer = true, .exitCode = 1, .message = "ignoring Xft.dpi \"100000\""},
    {.name = "XftDpiInfinite", .before = "lround of infinity: a box one pixel high",
     .resources = "Xft.dpi: inf\n", .refuseTimer = true, .exitCode = 1, .message = "ignoring Xft.dpi \"inf\""},
    {.name = "XftDpiHexadecimal", .before = "strtod took 0x1p7 as 128",
     .resources = "Xft.dpi: 0x1p7\n", .message = "ignoring Xft.dpi \"0x1p7\""},
    {.name = "XftDpiTrailingText", .before = "strtod took 120abc as 120",
     .resources = "Xft.dpi: 120abc\n", .message = "ignoring Xft.dpi \"120abc\""},
    {.name = "ScreenOfOneDpi", .before = "the layout scaled for 1 pixel per inch: Image1 out of its place", .dpi = 1},
    {.name = "ScreenMillimetresTiny", .before = "26,010 pixels per inch from 1 mm: a read error at start, X errors for its box",
     .dpi = 20000},

    // --- what other clients write and send ------------------------------------------------------
    {.name = "FrameExtentsNegative", .before = "a client 60,285 x 60,289 pixels wide from the extents another client wrote",
     .peer = {"frame-wm", "-30000", "-30000", "-30000", "-30000"}},
    {.name = "FrameExtentsBeyondTheScreen", .before = "a client of one pixel, the frame taking all of the window",
     .peer = {"frame-wm", "1000", "1000", "1000", "1000"}},
    {.name = "FrameExtentsPlausible", .peer = {"frame-wm", "4", "4", "30", "4"}, .client = {193, 166, 277, 255}},
    {.name = "FrameExtentsWrittenLater", .then = {"set", "{form1}", "_NET_FRAME_EXTENTS", "CARDINAL", "32", "-5,-5,-5,-5"}},
    {.name = "HugeWindowState", .then = {"set", "{form1}", "_NET_WM_STATE", "ATOM", "32", "1", "200000"}},
    {.name = "HugeResourceDatabase", .before = "the whole property read, however long: the window laid out for 144 pixels per inch",
     .peer = {"set", "{root}", "RESOURCE_MANAGER", "STRING", "8", "Xft.dpi: 144\n", "300000"}},
    {.name = "SyntheticHugeConfigure", .before = "believed: 7 GB taken towards a canvas of 65,535 x 65,535, and no answer",
     .then = {"send", "{form1}", "configure", "65535", "65535"}},
    {.name = "SyntheticDestroy", .then = {"send", "{form1}", "destroy"}},
    {.name = "SyntheticMap", .then = {"send", "{form1}", "map"}},
    {.name = "SyntheticHugeExpose", .then = {"send", "{form1}", "expose", "-32768", "-32768", "65535", "65535"}},
    {.name = "SyntheticFarMotion", .then = {"send", "{form1}", "motion", "-32768", "32767"}},
    {.name = "SyntheticButton255", .then = {"send", "{form1}", "button", "255"}},
    {.name = "DeleteWindowInFormat8", .before = "closed the window", .then = {"send", "{form1}", "message", "WM_PROTOCOLS", "8", "WM_DELETE_WINDOW"}},
    {.name = "Form1DestroyedByAnotherClient", .before = "ran on for ever without a window",
     .then = {"destroy", "{form1}"}, .exitCode = 1, .message = kDestroyed},
    {.name = "ApplicationWindowDestroyed", .before = "an X error at exit, destroying it again",
     .then = {"destroy", "{leader}"}},
    {.name = "ErrorBoxDestroyed", .before = "waited for ever for a box that was gone",
     .refuseTimer = true, .then = {"destroy", "{box}"}, .exitCode = 1, .message = kTimerRefused},
    {.name = "ServerGrabbed", .then = {"grab", "1500"}},
    {.name = "SigtermWhileServerGrabbed", .then = {"grab", "1500"}, .signal = SIGTERM, .exitCode = 0},

    // --- every visual Xvfb offers -------------------------------------------------------------
    {.name = "PseudoColor8", .before = "a black window", .screen = "640x480x8"},
    {.name = "PseudoColor8StartupBox", .screen = "640x480x8", .refuseTimer = true, .exitCode = 1,
     .message = kTimerRefused},
    {.name = "StaticColor8", .screen = "640x480x8", .visualClass = "2"},
    {.name = "GrayScale8", .before = "a black window", .screen = "640x480x8", .visualClass = "1"},
    {.name = "StaticGray8", .before = "a black window", .screen = "640x480x8", .visualClass = "0"},
    {.name = "TrueColor8", .screen = "640x480x8", .visualClass = "4"},
    {.name = "DirectColor8", .before = "a cyan disc on black", .screen = "640x480x8", .visualClass = "5"},
    {.name = "TrueColor15", .screen = "640x480x15"},
    {.name = "TrueColor16", .screen = "640x480x16"},
    {.name = "DirectColor16", .before = "a green disc on black", .screen = "640x480x16", .visualClass = "5"},
    {.name = "DirectColor24", .before = "a green disc on black", .screen = "640x480x24", .visualClass = "5"},
    {.name = "TrueColor30", .screen = "640x480x30"},
    {.name = "DirectColor30", .before = "a green disc on black", .screen = "640x480x30", .visualClass = "5"},
};
// clang-format on

// --- running a case --------------------------------------------------------------------------

std::string replaced(std::string text, const std::map<std::string, std::string>& names) {
  for (const auto& [key, value] : names) {
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  }
  return text;
}

// The misbehaving client, started and waited for until it exits or says it is ready (its
// first line of output).
class Peer {
 public:
  Peer(const std::string& display, const std::vector<std::string>& args) {
    xtest::ProcessOptions o;
    o.argv = {HOSTILE_CLIENT};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.setEnv = {{"DISPLAY", display}};
    o.stdoutPath = dir_.path() / "stdout";
    o.stderrPath = dir_.path() / "stderr";
    process_ = std::make_unique<xtest::Process>(o);
    const bool settled = xtest::pollUntil([&] { return !process_->running() || !output().empty(); });
    EXPECT_TRUE(settled) << "the client " << args.front() << " neither finished nor got ready";
    if (auto code = process_->waitExit(0ms); code && *code != 0) {
      ADD_FAILURE() << "the client " << args.front() << " failed with " << *code << ": "
                    << read(dir_.path() / "stderr");
    }
  }

 private:
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string output() const { return read(dir_.path() / "stdout"); }

  xtest::TempDir dir_;
  std::unique_ptr<xtest::Process> process_;
};

// Image1 in the client area, at every density these cases give; the disc's centre in the
// client, and a point of the background.
constexpr xtest::Rect kImage{32, 16, 105, 105};
constexpr int kCentreX = kImage.x + pictures::kDiscCentre;
constexpr int kCentreY = kImage.y + pictures::kDiscCentre;
constexpr int kBackground = 10;  // (10, 10)

// Every disc pixel of the normal picture drawn, every other pixel of Image1's square the
// background, the outline unlike the centre, and on a colour display a red centre.
void expectNormalPicture(const xtest::Snapshot& shot, bool grey) {
  const auto& a = shot.area();
  const Rgb background = shot.at(a.x + kBackground, a.y + kBackground);
  const auto at = [&](int x, int y) { return shot.at(a.x + kImage.x + x, a.y + kImage.y + y); };
  int wrong = 0;
  for (int y = 0; y < kImage.height; ++y) {
    for (int x = 0; x < kImage.width; ++x) {
      const int c = pictures::kDiscCentre;
      const bool disc = x < pictures::kPictureSize && y < pictures::kPictureSize && pictures::inDisc(x - c, y - c);
      if (disc == (at(x, y) == background) && ++wrong <= 5) {
        ADD_FAILURE() << "Image1 pixel " << x << "," << y << (disc ? " of the disc" : " outside the disc")
                      << " is " << xtest::rgbText(at(x, y)) << ", the background "
                      << xtest::rgbText(background);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels of Image1's square wrongly drawn or left";
  const Rgb centre = at(pictures::kDiscCentre, pictures::kDiscCentre);
  const Rgb outline = at(pictures::kDiscCentre - 50, pictures::kDiscCentre);
  EXPECT_NE(centre, outline) << "the disc's outline cannot be told from its centre";
  if (!grey) {
    const unsigned r = (centre >> 16) & 0xff, g = (centre >> 8) & 0xff, b = centre & 0xff;
    EXPECT_TRUE(r >= 128 && g <= r / 2 && b <= r / 2) << "the centre is " << xtest::rgbText(centre);
  }
}

// The pixels of Image1's disc, as now shown.
std::vector<Rgb> discPixels(const xtest::Snapshot& shot) {
  const auto& a = shot.area();
  std::vector<Rgb> out;
  for (int y = 0; y < pictures::kPictureSize; ++y) {
    for (int x = 0; x < pictures::kPictureSize; ++x) {
      const int c = pictures::kDiscCentre;
      if (pictures::inDisc(x - c, y - c)) out.push_back(shot.at(a.x + kImage.x + x, a.y + kImage.y + y));
    }
  }
  return out;
}

// Failure messages name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Hostile : public testing::TestWithParam<Case> {};

TEST_P(Hostile, GivesTheDefinedOutcome) {
  const Case& c = GetParam();
  if (*c.before != '\0') RecordProperty("before", c.before);
  if (kSanitized && !c.sanitizerSafe) GTEST_SKIP() << "the sanitizers need room of their own";

  xtest::ServerOptions serverOptions{c.screen, c.dpi, {}};
  if (c.visualClass != nullptr) serverOptions.extraArgs = {"-cc", c.visualClass};
  xtest::XServer server(serverOptions);
  xtest::Connection x(server.display());
  xtest::TempDir dir;
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::map<std::string, std::string> names{{"{display}", server.display()},
                                           {"{number}", server.display().substr(1)},
                                           {"{fifo}", fifo},
                                           {"{dir}", dir.path().string()},
                                           {"{root}", std::to_string(x.root())}};
  const auto substituted = [&](const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (const auto& a : args) out.push_back(replaced(a, names));
    return out;
  };

  if (!c.resources.empty()) {
    Peer(server.display(), {"set", names["{root}"], "RESOURCE_MANAGER", "STRING", "8", c.resources});
  }
  std::optional<Peer> peer;
  if (!c.peer.empty()) peer.emplace(server.display(), substituted(c.peer));

  xtest::Program::Options options;
  options.executable = HOVER_EXE;
  if (!c.launch.empty()) {
    options.executable = HOSTILE_LAUNCH;
    options.args = c.launch;
    options.args.insert(options.args.end(), {"--", HOVER_EXE});
  }
  if (c.display != nullptr) options.display = replaced(c.display, names);
  for (const auto& [key, value] : c.env) options.env.emplace_back(key, replaced(value, names));
  if (c.refuseTimer) {
    // The sanitizers' runtime insists on coming first among preloaded libraries.
    options.env.emplace_back("LD_PRELOAD", FAIL_TIMERFD_LIB);
    options.env.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0");
  }
  xtest::Program program(options);

  // What a person sees first: the window, the start-up box, or neither when the start fails
  // before there is a display to show anything on.
  const std::string first = c.refuseTimer ? "Application Error" : "Form1";
  std::optional<WindowId> shown;
  xtest::pollUntil([&] {
    shown = x.findClient(first, 0ms);
    return shown.has_value() || !program.running();
  });
  if (!shown) {
    ASSERT_TRUE(c.exitCode) << "no " << first << " was shown; standard error:\n" << program.stderrText();
    EXPECT_EQ(program.waitExit(), c.exitCode) << program.stderrText();
    EXPECT_NE(program.stderrText().find(c.message), std::string::npos) << program.stderrText();
    return;
  }
  if (c.refuseTimer) {
    names["{box}"] = std::to_string(*shown);
    const auto box = x.geometry(*shown);
    ASSERT_TRUE(box);
    EXPECT_GE(box->height, 60) << "the box is " << *box;
    EXPECT_LE(box->height, x.screenHeight()) << "the box is " << *box;
  } else {
    names["{form1}"] = std::to_string(*shown);
    const auto leader = x.cardinals(*shown, "WM_CLIENT_LEADER");
    if (!leader.empty()) names["{leader}"] = std::to_string(leader.front());
  }

  // Kept to the end: a client that holds the server grabbed lets go when it is ended.
  std::optional<Peer> then;
  if (!c.then.empty()) then.emplace(server.display(), substituted(c.then));
  if (c.signal != 0) {
    ASSERT_EQ(kill(program.pid(), c.signal), 0);
  }

  if (c.exitCode) {
    std::optional<int> code;
    // A start-up box still up is dismissed as a person would, by its close button.
    xtest::pollUntil([&] {
      if (c.refuseTimer && x.exists(*shown)) x.sendDeleteWindow(*shown);
      code = program.waitExit(200ms);
      return code.has_value();
    });
    EXPECT_EQ(code, c.exitCode) << "standard error:\n" << program.stderrText();
    EXPECT_NE(program.stderrText().find(c.message), std::string::npos) << program.stderrText();
    return;
  }

  // A signal that must be ignored has had its chance to end the program.
  if (c.signal != 0) {
    EXPECT_FALSE(program.waitExit(500ms)) << program.stderrText();
  }
  ASSERT_TRUE(program.running()) << "exited; standard error:\n" << program.stderrText();
  const WindowId w = *shown;
  EXPECT_TRUE(xtest::pollUntil([&] { return x.geometry(w) == c.client; }, 5s))
      << "the client is " << x.geometry(w).value_or(xtest::Rect{});
  ScreenReader screen(server.display());
  std::optional<xtest::Snapshot> normal;
  // Painted when the disc's centre differs from the background.
  xtest::pollUntil([&] {
    normal = screen.client(w);
    if (!normal) return false;
    const auto& a = normal->area();
    return normal->at(a.x + kCentreX, a.y + kCentreY) != normal->at(a.x + kBackground, a.y + kBackground);
  });
  ASSERT_TRUE(normal);
  expectNormalPicture(*normal, screen.grey());

  // Hover: the disc changes while the pointer is on it, and comes back after a move off it.
  const auto shownDisc = [&] {
    const auto shot = screen.client(w);
    return shot ? discPixels(*shot) : std::vector<Rgb>{};
  };
  const std::vector<Rgb> normalDisc = discPixels(*normal);
  x.moveInClient(w, kCentreX, kCentreY);
  EXPECT_TRUE(xtest::pollUntil([&] { const auto d = shownDisc(); return !d.empty() && d != normalDisc; }))
      << "the disc did not light up under the pointer";
  x.moveInClient(w, kBackground, kBackground);
  EXPECT_TRUE(xtest::pollUntil([&] { return shownDisc() == normalDisc; }))
      << "the normal picture did not come back";
  if (!kSanitized) {
    EXPECT_LE(xtest::procStatus(program.pid(), "VmHWM").value_or(-1), 64 * 1024)
        << "KiB at the peak";
  }

  x.sendDeleteWindow(w);
  EXPECT_EQ(program.waitExit(), 0) << program.stderrText();
  EXPECT_NE(program.stderrText().find(c.message), std::string::npos) << program.stderrText();
}

INSTANTIATE_TEST_SUITE_P(Cases, Hostile, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace hostile
