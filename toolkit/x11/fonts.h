// Fonts: which installed family stands in for a face a description names, opened with Xft.
#pragma once

#include "xlib.h"

#include <map>
#include <string>
#include <utility>

#include "connection.h"
#include "toolkit/backend.h"

namespace tk::x11 {

// The family used for a face name. The faces of the original platform's stored layouts map
// to metric-compatible families here; any other name is passed to fontconfig as it is.
std::string substituteFamily(const std::string& face);

class FontCache {
 public:
  explicit FontCache(const Connection& c) : c_(c) {}
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // face (before substitution) at a character height of pixelSize pixels; opened once.
  // Throws EWindowSystemError when fontconfig finds nothing at all.
  XftFont* open(const std::string& face, double pixelSize);
  // The font for a FontRequest: negative heights are character heights, positive ones cell
  // heights (ascent plus descent), and 0 is the 8-point default at the given density.
  XftFont* open(const FontRequest& request, int density);

  static int height(const XftFont* font) { return font->ascent + font->descent; }
  // What fontconfig actually matched: FC_FAMILY and FC_FILE of the opened font.
  static std::string family(const XftFont* font);
  static std::string file(const XftFont* font);

 private:
  const Connection& c_;
  std::map<std::pair<std::string, double>, XftFont*> fonts_;
  bool configured_ = false;  // fontconfig told where the fonts are
};

}  // namespace tk::x11
