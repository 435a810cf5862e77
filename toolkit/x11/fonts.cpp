#include "fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "toolkit/posix/process_info.h"
#include "toolkit/errors.h"

namespace tk::x11 {

namespace {

struct Substitute {
  const char* face;
  const char* family;
};

// Liberation Sans has the metrics the layouts were designed with: 13 pixels of ascent plus
// descent at a character height of 11.
constexpr Substitute kSubstitutes[] = {
    {"MS Sans Serif", "Liberation Sans"},
};

std::string patternString(const FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) {
    return {};
  }
  return reinterpret_cast<const char*>(value);
}

// Once per family: a missing family changes every text height and so the scaling.
void warnIfSubstituted(const std::string& wanted, const XftFont* font) {
  static std::set<std::string> warned;
  const std::string got = FontCache::family(font);
  if (got == wanted || !warned.insert(wanted).second) return;
  std::fprintf(stderr, "%s: font family \"%s\" is not installed; using \"%s\"\n",
               posix::programName(posix::commandLine()).c_str(), wanted.c_str(), got.c_str());
}

// The system's own configuration is dozens of XML files, and reading them is most of the
// program's start-up; the program names the families it wants itself and needs only where
// the fonts and their caches are. Someone who points fontconfig at a configuration of their
// own (FONTCONFIG_FILE, FONTCONFIG_PATH) gets that one.
// Must run before anything else asks fontconfig for its configuration.
void useFontDirectoriesOnly() {
  if (std::getenv("FONTCONFIG_FILE") != nullptr || std::getenv("FONTCONFIG_PATH") != nullptr)
    return;
  static const char kConfig[] =
      "<?xml version=\"1.0\"?><fontconfig>"
      "<dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir>"
      "<dir prefix=\"xdg\">fonts</dir><dir>~/.fonts</dir>"
      "<cachedir>/var/cache/fontconfig</cachedir><cachedir prefix=\"xdg\">fontconfig</cachedir>"
      "</fontconfig>";
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return;
  if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kConfig), FcFalse) &&
      FcConfigBuildFonts(config))
    FcConfigSetCurrent(config);  // takes a reference of its own
  FcConfigDestroy(config);
}

}  // namespace

std::string substituteFamily(const std::string& face) {
  for (const auto& s : kSubstitutes) {
    if (face == s.face) return s.family;
  }
  return face;
}

FontCache::~FontCache() {
  if (fonts_.empty()) return;
  // Xft keeps closed fonts for reuse and destroys them only when the display closes, after
  // the render extension has dropped its record of the display: freeing their glyph sets
  // then makes a new record that points into the closed display, and the next connection
  // that gets the same address sends render requests with a stale opcode (BadLength,
  // BadRequest, or a reply that never comes). Keeping no closed fonts frees each one here,
  // while the connection is whole. XftDefaultSet takes the pattern.
  if (FcPattern* keepNone = FcPatternCreate(); keepNone != nullptr) {
    FcPatternAddInteger(keepNone, XFT_MAX_UNREF_FONTS, 0);
    if (XftDefaultSet(c_.display(), keepNone) == False) FcPatternDestroy(keepNone);
  }
  for (auto& [key, font] : fonts_) XftFontClose(c_.display(), font);
}

XftFont* FontCache::open(const std::string& face, double pixelSize) {
  const std::string family = substituteFamily(face);
  const auto key = std::make_pair(family, pixelSize);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;

  if (!configured_) {
    useFontDirectoriesOnly();
    configured_ = true;
  }
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
  FcResult result = FcResultNoMatch;
  FcPattern* match = XftFontMatch(c_.display(), c_.screen(), pattern, &result);
  FcPatternDestroy(pattern);
  XftFont* font = match != nullptr ? XftFontOpenPattern(c_.display(), match) : nullptr;
  if (font == nullptr) {
    if (match != nullptr) FcPatternDestroy(match);
    throw EWindowSystemError("cannot open a font for \"" + face + "\"");
  }
  // The font now owns match.
  warnIfSubstituted(family, font);
  fonts_.emplace(key, font);
  return font;
}

XftFont* FontCache::open(const FontSpec& request, int density) {
  if (request.height < 0) return open(request.name, -request.height);
  if (request.height == 0) return open(request.name, std::round(8.0 * density / 72.0));
  // A cell height: the largest character height whose ascent plus descent fits in it,
  // searched from the proportional guess (fonts open once, so the steps are cheap).
  const int cell = height(open(request.name, request.height));
  double size = cell > 0 ? std::max(1.0, std::round(request.height * 1.0 * request.height / cell))
                         : request.height;
  while (size > 1 && height(open(request.name, size)) > request.height) size -= 1;
  while (height(open(request.name, size + 1)) <= request.height) size += 1;
  return open(request.name, size);
}

std::string FontCache::family(const XftFont* font) { return patternString(font->pattern, FC_FAMILY); }

std::string FontCache::file(const XftFont* font) { return patternString(font->pattern, FC_FILE); }

}  // namespace tk::x11
