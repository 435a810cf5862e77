#include "font_finder.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/seam/errors.h"

namespace tk::drawn {

namespace {

const FcChar8* fc(const char* s) { return reinterpret_cast<const FcChar8*>(s); }

bool ownConfigurationNamed() {
  return std::getenv("FONTCONFIG_FILE") != nullptr || std::getenv("FONTCONFIG_PATH") != nullptr;
}

// fontconfig reads the configuration a user names (FONTCONFIG_FILE, found as fontconfig
// finds it: from the home directory, as given, or in FONTCONFIG_PATH and /etc/fonts) to its
// end before anything can stop it: a device or a pipe there hangs the program, deaf even to
// SIGTERM. A file or a directory of them is what it takes.
void checkNamedConfiguration() {
  const char* named = std::getenv("FONTCONFIG_FILE");
  if (named == nullptr || *named == '\0') return;
  const std::string name = named;
  std::vector<std::string> candidates;
  if (name.front() == '/') {
    candidates.push_back(name);
  } else if (name.front() == '~') {
    if (const char* home = std::getenv("HOME")) candidates.push_back(home + name.substr(1));
  } else {
    std::string_view dirs = std::getenv("FONTCONFIG_PATH") != nullptr ? std::getenv("FONTCONFIG_PATH") : "";
    while (!dirs.empty()) {
      const auto colon = dirs.find(':');
      candidates.push_back(std::string(dirs.substr(0, colon)) + "/" + name);
      dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
    }
    candidates.push_back("/etc/fonts/" + name);
  }
  for (const std::string& path : candidates) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return;
    throw EWindowSystemError("FONTCONFIG_FILE names neither a file nor a directory");
  }
}

// The caches fontconfig and fc-cache write, system-wide and the user's.
constexpr std::string_view kCacheDirs =
    "<cachedir>/var/cache/fontconfig</cachedir><cachedir prefix=\"xdg\">fontconfig</cachedir>";

// A configuration with the given <dir> elements and the caches, and none of the rules: the
// program names the families it wants itself.
FcConfig* configurationOf(std::string_view dirs) {
  std::string xml = "<?xml version=\"1.0\"?><fontconfig>";
  xml.append(dirs).append(kCacheDirs).append("</fontconfig>");
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return nullptr;
  if (FcConfigParseAndLoadFromMemory(config, fc(xml.c_str()), FcFalse) == FcFalse ||
      FcConfigBuildFonts(config) == FcFalse) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

// The font directories of a Debian system and of the user.
FcConfig* directoriesOnly() {
  return configurationOf(
      "<dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir>"
      "<dir prefix=\"xdg\">fonts</dir><dir>~/.fonts</dir>");
}

// XML's special characters, escaped for an element's text.
std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// As a text library would ask: the configuration's rules, then the defaults (regular
// weight, upright, the size), so that a family's plain face wins over its bold or italic.
Pattern match(FcConfig* config, const char* family, int pixelSize) {
  Pattern wanted(FcPatternCreate());
  if (!wanted) return nullptr;
  FcPatternAddString(wanted.get(), FC_FAMILY, fc(family));
  FcPatternAddDouble(wanted.get(), FC_PIXEL_SIZE, pixelSize);
  FcConfigSubstitute(config, wanted.get(), FcMatchPattern);
  FcDefaultSubstitute(wanted.get());
  FcResult result = FcResultNoMatch;
  return Pattern(FcFontMatch(config, wanted.get(), &result));
}

std::optional<FontMatch> describe(const FcPattern* found) {
  FcChar8* file = nullptr;
  if (found == nullptr || FcPatternGetString(found, FC_FILE, 0, &file) != FcResultMatch ||
      file == nullptr) {
    return std::nullopt;
  }
  FontMatch m;
  m.file = reinterpret_cast<const char*>(file);
  if (FcPatternGetInteger(found, FC_INDEX, 0, &m.index) != FcResultMatch || m.index < 0) {
    m.index = 0;
  }
  FcBool scalable = FcFalse;
  m.scalable = FcPatternGetBool(found, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable;
  if (FcChar8* family = nullptr;
      FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr) {
    m.family = reinterpret_cast<const char*>(family);
  }
  return m;
}

// Family names as fontconfig compares them: without blanks, ASCII case folded.
std::string comparable(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c != ' ') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return out;
}

// A face may carry several family names ("DejaVu Sans", "DejaVu Sans Condensed").
bool hasFamily(const FcPattern* found, const std::string& family) {
  const std::string wanted = comparable(family);
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (name != nullptr && comparable(reinterpret_cast<const char*>(name)) == wanted) return true;
  }
  return false;
}

}  // namespace

FontFinder::~FontFinder() { release(); }

void FontFinder::release() {
  if (quick_ != nullptr && quick_ != system_) FcConfigDestroy(quick_);
  if (system_ != nullptr) FcConfigDestroy(system_);
  quick_ = system_ = nullptr;
  quickTried_ = systemTried_ = false;
}

FcConfig* FontFinder::quick() {
  if (!quickTried_) {
    quickTried_ = true;
    quick_ = ownConfigurationNamed() ? nullptr : directoriesOnly();
    // Without a quick configuration every lookup goes to the system's.
    if (quick_ == nullptr) quick_ = system();
  }
  return quick_;
}

FcConfig* FontFinder::system() {
  if (!systemTried_) {
    systemTried_ = true;
    checkNamedConfiguration();
    system_ = FcInitLoadConfigAndFonts();
  }
  return system_;
}

std::optional<FontMatch> FontFinder::findFamily(const std::string& family, int pixelSize) {
  FcConfig* config = quick();
  if (config == nullptr) return std::nullopt;
  const Pattern found = match(config, family.c_str(), pixelSize);
  if (!found || !hasFamily(found.get(), family)) return std::nullopt;
  return describe(found.get());
}

std::optional<FontMatch> FontFinder::findFamilyIn(const std::string& directory,
                                                  const std::string& family, int pixelSize) {
  if (ownConfigurationNamed() || directory.empty() || directory.front() != '/') return std::nullopt;
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  FcConfig* config = configurationOf("<dir>" + escaped(directory) + "</dir>");
  if (config == nullptr) return std::nullopt;
  std::optional<FontMatch> found;
  if (const Pattern p = match(config, family.c_str(), pixelSize); p && hasFamily(p.get(), family)) {
    found = describe(p.get());
  }
  FcConfigDestroy(config);
  // A cache may be older than the directory's files: what it names must be a file in there.
  if (found && (found->file.compare(0, directory.size() + 1, directory + "/") != 0 ||
                stat(found->file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
    return std::nullopt;
  }
  return found;
}

std::optional<FontMatch> FontFinder::findSansSerif(int pixelSize) {
  FcConfig* config = system();
  if (config == nullptr) return std::nullopt;
  return describe(match(config, "sans-serif", pixelSize).get());
}

}  // namespace tk::drawn
