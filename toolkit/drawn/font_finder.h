// Which file holds a family, asked of fontconfig. Private to toolkit/drawn.
#pragma once

#include <optional>
#include <string>

struct _FcConfig;

namespace tk::drawn {

struct FontMatch {
  std::string file;
  int index = 0;       // the face within the file
  std::string family;      // the family's first name
  bool scalable = false;  // outlines: the same face serves every size
};

// Configurations made as they are needed and dropped by release(): one of a single
// directory, for a family whose home is known; the quick one, which knows only where the
// fonts and their caches are; the system's own (its XML rules and aliases), loaded only
// when a family is not installed. A configuration holds the caches of every directory it
// knows, which on a desktop with many fonts is megabytes, so none is kept once the faces
// are found.
class FontFinder {
 public:
  FontFinder() = default;
  ~FontFinder();
  FontFinder(const FontFinder&) = delete;
  FontFinder& operator=(const FontFinder&) = delete;

  // The face of that family that suits pixelSize best; nothing when the family is not
  // installed.
  std::optional<FontMatch> findFamily(const std::string& family, int pixelSize);
  // The same among the fonts of directory alone (its subdirectories included), asked
  // through a configuration of that directory and nothing else, so that what it costs does
  // not depend on the fonts installed elsewhere. Nothing when the directory is missing or
  // the user names a configuration of their own, which then decides every lookup.
  std::optional<FontMatch> findFamilyIn(const std::string& directory, const std::string& family,
                                        int pixelSize);
  // What the system's configuration chooses for sans-serif; nothing when it has no fonts.
  std::optional<FontMatch> findSansSerif(int pixelSize);
  // Drops the configurations made so far, and with them the caches they map.
  void release();

 private:
  _FcConfig* quick();
  _FcConfig* system();

  _FcConfig* quick_ = nullptr;
  _FcConfig* system_ = nullptr;
  bool quickTried_ = false;
  bool systemTried_ = false;
};

}  // namespace tk::drawn
