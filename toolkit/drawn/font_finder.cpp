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

// The font directories and caches of a Debian system and of the user, with none of the
// rules: the program names the families it wants itself.
FcConfig* directoriesOnly() {
  static const char kConfig[] =
      "<?xml version=\"1.0\"?><fontconfig>"
      "<dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir>"
      "<dir prefix=\"xdg\">fonts</dir><dir>~/.fonts</dir>"
      "<cachedir>/var/cache/fontconfig</cachedir><cachedir prefix=\"xdg\">fontconfig</cachedir>"
      "</fontconfig>";
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return nullptr;
  if (FcConfigParseAndLoadFromMemory(config, fc(kConfig), FcFalse) == FcFalse ||
      FcConfigBuildFonts(config) == FcFalse) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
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
  if (FcPatternGetInteger(found, FC_INDEX, 0, &m.index) != FcResultMatch) m.index = 0;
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

FontFinder::~FontFinder() {
  if (quick_ != nullptr && quick_ != system_) FcConfigDestroy(quick_);
  if (system_ != nullptr) FcConfigDestroy(system_);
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

std::optional<FontMatch> FontFinder::findSansSerif(int pixelSize) {
  FcConfig* config = system();
  if (config == nullptr) return std::nullopt;
  return describe(match(config, "sans-serif", pixelSize).get());
}

}  // namespace tk::drawn
