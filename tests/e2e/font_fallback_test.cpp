// Without the stand-in font family the program takes the system's choice for sans-serif,
// says so once on standard error, scales the layout by that font's measured height, and
// shows the whole disc. The family is hidden from the program alone, in a private mount
// namespace: a tmpfs over each directory that holds it.
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

#include "session.h"
#include "toolkit/drawn/fonts.h"

namespace e2e {
namespace {

constexpr const char* kStandIn = "Liberation Sans";

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A command's standard output; nothing when it failed.
std::optional<std::string> output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>/dev/null").c_str(), "r"),
                                             pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  if (pclose(pipe.release()) != 0) return std::nullopt;
  return out;
}

// Runs a command with the directories hidden. Inside, the system's font caches are read
// only, so that the rescan of the emptied directories is not written over the caches that
// every other process on the machine reads, and the user's cache is a directory of its own.
class HiddenFonts {
 public:
  explicit HiddenFonts(std::set<std::string> directories) : directories_(std::move(directories)) {
    for (const char* root : {"", "--map-root-user"}) {
      unshare_ = {"unshare", "--mount", "--propagation", "private"};
      if (*root != '\0') unshare_.push_back(root);
      if (output(commandLine({"true"})).has_value()) return;
    }
    unshare_.clear();
  }
  [[nodiscard]] bool permitted() const { return !unshare_.empty(); }

  // The argv that runs `command` with the fonts hidden.
  [[nodiscard]] std::vector<std::string> argv(const std::vector<std::string>& command) const {
    std::vector<std::string> out = unshare_;
    out.insert(out.end(), {"sh", "-c", kScript, "hide-fonts", cache_.path().string()});
    out.insert(out.end(), directories_.begin(), directories_.end());
    out.emplace_back("--");
    out.insert(out.end(), command.begin(), command.end());
    return out;
  }
  [[nodiscard]] std::string commandLine(const std::vector<std::string>& command) const {
    std::string line;
    for (const auto& word : argv(command)) line += quoted(word) + " ";
    return line;
  }

 private:
  static constexpr const char* kScript =
      "set -e\n"
      "export XDG_CACHE_HOME=\"$1\"\n"
      "shift\n"
      "if [ -d /var/cache/fontconfig ]; then\n"
      "  mount --bind /var/cache/fontconfig /var/cache/fontconfig\n"
      "  mount -o remount,bind,ro /var/cache/fontconfig\n"
      "fi\n"
      "while [ \"$1\" != -- ]; do mount -t tmpfs tmpfs \"$1\"; shift; done\n"
      "shift\n"
      "exec \"$@\"\n";
  std::set<std::string> directories_;
  xtest::TempDir cache_;
  std::vector<std::string> unshare_;
};

// The layer's rounding of a scaled length: halves away from zero.
int scaledBy(int length, int textHeight) {
  return static_cast<int>(std::lround(length * static_cast<double>(textHeight) / 13.0));
}

int discPixels(const xtest::Snapshot& client) {
  int n = 0;
  const auto& a = client.area();
  for (int y = a.y; y < a.y + a.height; ++y) {
    for (int x = a.x; x < a.x + a.width; ++x) {
      const Rgb c = client.at(x, y);
      n += (c & 0x00ffffu) == 0 && c != 0 ? 1 : 0;
    }
  }
  return n;
}

TEST(FontFallback, TheSystemsSansSerifStandsInAndTheDiscIsWhole) {
  std::set<std::string> directories;
  std::istringstream files(output("fc-list -f '%{file}\\n' " + quoted(kStandIn)).value_or(""));
  for (std::string file; std::getline(files, file);) {
    if (const auto slash = file.rfind('/'); slash != std::string::npos && slash > 0)
      directories.insert(file.substr(0, slash));
  }
  if (directories.empty()) GTEST_SKIP() << kStandIn << " is not installed: nothing to hide";
  const HiddenFonts hidden(directories);
  if (!hidden.permitted()) {
    GTEST_SKIP() << "private mount namespaces are not permitted here (unshare --mount fails); "
                    "run as root to test the font fallback";
  }
  // Inside, the stand-in is really gone and the system names its choice.
  ASSERT_EQ(output(hidden.commandLine({"fc-list", kStandIn})), std::optional<std::string>(""));
  const auto chosen = output(hidden.commandLine({"fc-match", "-f", "%{family[0]}", "sans-serif"}));
  ASSERT_TRUE(chosen && !chosen->empty());
  ASSERT_NE(*chosen, kStandIn);

  // Its text height outside, where the same family is installed in the same place.
  tk::drawn::FontLibrary fonts([] { return "test"; });
  const tk::drawn::Font& font = fonts.open(*chosen, 11);
  ASSERT_EQ(font.family(), *chosen);
  const Point at{scaledBy(kImageAt.x, font.height()), scaledBy(kImageAt.y, font.height())};

  Session s(WmKind::NoWm);
  std::vector<std::string> args = hidden.argv({HOVER_EXE});
  args.erase(args.begin());
  s.launch(args, {}, "unshare");
  const auto w = s.x.findClient("Form1");
  ASSERT_TRUE(w) << s.program->stderrText();
  EXPECT_TRUE(waitPainted(s.x, *w, at))
      << "the disc is not at (" << at.x << "," << at.y << "), where a text height of "
      << font.height() << " puts it; standard error: " << s.program->stderrText();
  s.shot("fallback");

  EXPECT_EQ(s.program->stderrText(), "hover: font family \"Liberation Sans\" is not installed; \"" +
                                         *chosen + "\" stands in for it\n");
  const auto client = s.x.clientSnapshot(*w);
  const auto origin = pictureOrigin(client);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->x, at.x);
  EXPECT_EQ(origin->y, at.y);
  EXPECT_EQ(discPixels(client), kDiscPixels) << "the disc is clipped";
}

// With the stand-in installed the program has nothing to say.
TEST(FontFallback, NothingIsSaidWhenTheStandInIsInstalled) {
  Session s(WmKind::NoWm);
  const WindowId w = s.start();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(discPixels(s.x.clientSnapshot(w)), kDiscPixels);
  EXPECT_EQ(s.program->stderrText(), "");
}

}  // namespace
}  // namespace e2e
