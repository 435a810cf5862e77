// Which file holds a family, asked of fontconfig. Private to toolkit/drawn.
#pragma once

#include <optional>
#include <string>

struct _FcConfig;

namespace tk::drawn {

struct FontMatch {
  std::string file;
  int index = 0;       // the face within the file
  std::string family;  // the family's first name
};

// Two configurations: the quick one knows only where the fonts and their caches are, the
// system's own (its XML rules and aliases) is loaded only when a family is not installed.
class FontFinder {
 public:
  FontFinder() = default;
  ~FontFinder();
  FontFinder(const FontFinder&) = delete;
  FontFinder& operator=(const FontFinder&) = delete;

  // The face of that family that suits pixelSize best; nothing when the family is not
  // installed.
  std::optional<FontMatch> findFamily(const std::string& family, int pixelSize);
  // What the system's configuration chooses for sans-serif; nothing when it has no fonts.
  std::optional<FontMatch> findSansSerif(int pixelSize);

 private:
  _FcConfig* quick();
  _FcConfig* system();

  _FcConfig* quick_ = nullptr;
  _FcConfig* system_ = nullptr;
  bool quickTried_ = false;
  bool systemTried_ = false;
};

}  // namespace tk::drawn
