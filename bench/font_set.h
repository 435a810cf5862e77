// The font set figures were measured with: the faces fontconfig lists and the largest of
// its cache files, system-wide or the user's. A lookup among all the font directories maps
// such a file, so figures from machines with other font sets compare only with these.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct FontSet {
  long faces = -1;  // -1: fc-list could not be run
  std::uintmax_t largestCacheBytes = 0;
};

inline FontSet fontSet() {
  FontSet set;
  if (FILE* list = popen("fc-list 2>/dev/null", "r")) {
    set.faces = 0;
    for (int c; (c = std::fgetc(list)) != EOF;) set.faces += c == '\n' ? 1 : 0;
    if (pclose(list) != 0) set.faces = -1;
  }
  std::vector<std::filesystem::path> dirs{"/var/cache/fontconfig"};
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
    dirs.emplace_back(std::filesystem::path(cache) / "fontconfig");
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    dirs.emplace_back(std::filesystem::path(home) / ".cache/fontconfig");
  }
  for (const auto& dir : dirs) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      if (entry.is_regular_file(ec)) {
        set.largestCacheBytes = std::max(set.largestCacheBytes, entry.file_size(ec));
      }
    }
  }
  return set;
}

inline std::string describe(const FontSet& set) {
  return "fonts: " + (set.faces < 0 ? std::string("?") : std::to_string(set.faces)) +
         " faces (fc-list), largest fontconfig cache file " +
         std::to_string((set.largestCacheBytes + 512) / 1024) + " KiB";
}

}  // namespace bench
