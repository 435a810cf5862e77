// The FreeType side of Font. Private to toolkit/drawn.
#pragma once

#include <memory>

#include "font_finder.h"
#include "fonts.h"

struct FT_LibraryRec_;

namespace tk::drawn {

// FreeType's library object, made on first use.
class FreeType {
 public:
  FreeType() = default;
  ~FreeType();
  FreeType(const FreeType&) = delete;
  FreeType& operator=(const FreeType&) = delete;
  FT_LibraryRec_* get();

 private:
  FT_LibraryRec_* library_ = nullptr;
};

// The face in match at a character height of pixelSize pixels. Throws EWindowSystemError
// when FreeType cannot open the file or set the size. The font must go before freetype.
std::unique_ptr<Font> openFont(FreeType& freetype, const FontMatch& match, int pixelSize);

}  // namespace tk::drawn
