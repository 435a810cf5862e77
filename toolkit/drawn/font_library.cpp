// FontLibrary: which family a face name stands for, the layer's font height rules, the one
// notice of a family that stands in for another, and the fonts kept open.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "face.h"
#include "font_finder.h"
#include "fonts.h"
#include "toolkit/seam/errors.h"

namespace tk::drawn {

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

// Where Debian's packages put a family (fonts-liberation, fonts-liberation2). It is looked
// for there first, through a configuration of that directory alone, before the font
// directories as a whole: their caches grow with every font a desktop installs.
struct Home {
  const char* family;
  const char* directory;
};

constexpr Home kHomes[] = {
    {"Liberation Sans", "/usr/share/fonts/truetype/liberation"},
    {"Liberation Sans", "/usr/share/fonts/truetype/liberation2"},
};

}  // namespace

std::string substituteFamily(const std::string& face) {
  for (const auto& s : kSubstitutes) {
    if (face == s.face) return s.family;
  }
  return face;
}

struct FontLibrary::State {
  std::function<std::string()> programName;
  FontFinder finder;
  FreeType freetype;
  // Declared after freetype: the faces are closed before the library that made them.
  std::map<std::pair<std::string, int>, std::unique_ptr<Font>> fonts;
  std::set<std::string> missing;  // families not installed, already told
  // The scalable face found for each family: what is kept of a lookup instead of the
  // configuration, which goes as soon as it has answered.
  std::map<std::string, FontMatch> found;

  FontMatch find(const std::string& family, int pixelSize);
  FontMatch lookUp(const std::string& family, int pixelSize);
};

FontMatch FontLibrary::State::find(const std::string& family, int pixelSize) {
  if (const auto it = found.find(family); it != found.end()) return it->second;
  FontMatch match = lookUp(family, pixelSize);
  finder.release();
  if (match.scalable) found.emplace(family, match);
  return match;
}

FontMatch FontLibrary::State::lookUp(const std::string& family, int pixelSize) {
  if (!missing.contains(family)) {
    for (const Home& home : kHomes) {
      if (family != home.family) continue;
      if (auto match = finder.findFamilyIn(home.directory, family, pixelSize)) return *match;
    }
    if (auto match = finder.findFamily(family, pixelSize)) return *match;
  }
  auto standIn = finder.findSansSerif(pixelSize);
  if (!standIn) throw EWindowSystemError("cannot find a font for \"" + family + "\"");
  // Once a family: the stand-in changes every text height, and so the layout's scale.
  if (missing.insert(family).second) {
    std::fprintf(stderr, "%s: font family \"%s\" is not installed; \"%s\" stands in for it\n",
                 programName().c_str(), family.c_str(), standIn->family.c_str());
  }
  return *standIn;
}

FontLibrary::FontLibrary(std::function<std::string()> programName)
    : state_(std::make_unique<State>()) {
  state_->programName = std::move(programName);
}

FontLibrary::~FontLibrary() = default;

Font& FontLibrary::open(const std::string& face, int pixelSize) {
  // No face has a size below one pixel; a density that rounds to nothing still gets text.
  pixelSize = std::max(pixelSize, 1);
  const std::string family = substituteFamily(face);
  auto key = std::make_pair(family, pixelSize);
  if (auto it = state_->fonts.find(key); it != state_->fonts.end()) return *it->second;
  auto font = openFont(state_->freetype, state_->find(family, pixelSize), pixelSize);
  return *state_->fonts.emplace(std::move(key), std::move(font)).first->second;
}

Font& FontLibrary::open(const FontRequest& request, int density) {
  if (request.height < 0) return open(request.name, -request.height);
  if (request.height == 0) {
    return open(request.name, static_cast<int>(std::lround(8.0 * density / 72.0)));
  }
  // A cell height: the largest character height whose ascent plus descent fits in it,
  // searched from the proportional guess (fonts open once, so the steps are cheap). The
  // search stops at four times the cell, where only a broken face would still fit.
  const int cell = request.height;
  const int measured = open(request.name, cell).height();
  int size = measured > 0 ? std::max(1, static_cast<int>(std::lround(1.0 * cell * cell / measured)))
                          : cell;
  while (size > 1 && open(request.name, size).height() > cell) --size;
  while (size / 4 < cell && open(request.name, size + 1).height() <= cell) ++size;
  return open(request.name, size);
}

}  // namespace tk::drawn
