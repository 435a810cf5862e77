// Font: FreeType's metrics, advances and grey glyph images, and their blending into a
// PixelImage.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "face.h"
#include "paint.h"
#include "toolkit/seam/errors.h"

namespace tk::drawn {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next code point of utf8 from pos, which it moves past it. A malformed or truncated
// sequence, an overlong form, a surrogate or a value past U+10FFFF is one U+FFFD for its
// first byte.
char32_t nextCodePoint(std::string_view utf8, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  const unsigned lead = byte(pos);
  int length = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + static_cast<std::size_t>(length) > utf8.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i < length; ++i) {
    const unsigned next = byte(pos + static_cast<std::size_t>(i));
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    c = (c << 6) | (next & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += static_cast<std::size_t>(length);
  return c;
}

// 26.6 fixed point to whole pixels, rounded as the hinted metrics are.
int roundedPixels(FT_Pos value) { return static_cast<int>((value + 32) >> 6); }

}  // namespace

struct Font::Face {
  struct Glyph {
    bool loaded = false;
    bool rendered = false;
    int advance = 0;
    int left = 0;  // the image's offset from the pen, right and up
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage;  // rows * width, top row first
  };

  // Open only while text is measured or drawn: the layout needs the metrics alone, and an
  // open face keeps its file mapped and its tables loaded for as long as the program runs.
  FT_Face face = nullptr;
  FT_Library library = nullptr;
  int faceIndex = 0;
  int pixelSize = 0;
  int ascent = 0;
  int descent = 0;
  FT_Int32 loadFlags = FT_LOAD_DEFAULT;
  std::string family;
  std::string file;
  std::unordered_map<char32_t, Glyph> glyphs;

  ~Face() { close(); }

  void close() {
    if (face != nullptr) FT_Done_Face(face);
    face = nullptr;
  }

  // Opens the file at the size; what failed ("open", "size"), empty when nothing did.
  std::string open() {
    if (face != nullptr) return {};
    if (FT_New_Face(library, file.c_str(), faceIndex, &face) != 0) {
      face = nullptr;
      return "open";
    }
    if (FT_IS_SCALABLE(face)) {
      // A character height in pixels, the same both ways: the size at 72 dots per inch.
      const FT_F26Dot6 size = FT_F26Dot6{pixelSize} * 64;
      if (FT_Set_Char_Size(face, size, size, 0, 0) != 0) return "size";
      // Anti-aliased glyphs come from the outlines, never from bitmaps stored beside them.
      loadFlags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;
      return {};
    }
    // A bitmap face: the strike nearest the size asked for.
    if (face->num_fixed_sizes <= 0) return "size";
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
      if (std::abs(face->available_sizes[i].height - pixelSize) <
          std::abs(face->available_sizes[best].height - pixelSize)) {
        best = i;
      }
    }
    if (FT_Select_Size(face, best) != 0) return "size";
    return {};
  }

  [[nodiscard]] EWindowSystemError refused(const std::string& what) const {
    return EWindowSystemError("cannot " + what + " the font \"" + file + "\" at " +
                              std::to_string(pixelSize) + " pixels");
  }

  // The glyph of c, hinted; with image, also rendered in grey. A character the face lacks
  // gets the face's missing-glyph shape. A glyph FreeType refuses has no advance or ink.
  const Glyph& glyph(char32_t c, bool image) {
    Glyph& g = glyphs[c];
    if (g.loaded && (g.rendered || !image)) return g;
    // The file was read when the font was opened; one that has gone since is an error as
    // it would have been then.
    if (const std::string failed = open(); !failed.empty()) {
      close();
      throw refused(failed);
    }
    g.loaded = true;
    const FT_UInt index = FT_Get_Char_Index(face, c);
    if (FT_Load_Glyph(face, index, loadFlags) != 0) return g;
    FT_GlyphSlot slot = face->glyph;
    g.advance = roundedPixels(slot->advance.x);
    if (!image) return g;
    g.rendered = true;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
      return g;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
      return g;
    }
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bitmap.width);
    g.rows = static_cast<int>(bitmap.rows);
    g.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows));
    const int pitch = bitmap.pitch;
    for (int y = 0; y < g.rows; ++y) {
      // A negative pitch stores the rows bottom up.
      const unsigned char* row =
          bitmap.buffer + std::ptrdiff_t{pitch >= 0 ? y : y - (g.rows - 1)} * pitch;
      for (int x = 0; x < g.width; ++x) {
        const unsigned v = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY
                               ? row[x] * 255U / std::max(bitmap.num_grays - 1, 1)
                               : ((row[x / 8] >> (7 - x % 8)) & 1U) * 255U;
        g.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) +
                   static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(v);
      }
    }
    return g;
  }
};

FreeType::~FreeType() {
  if (library_ != nullptr) FT_Done_FreeType(library_);
}

FT_LibraryRec_* FreeType::get() {
  if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) {
    library_ = nullptr;
    throw EWindowSystemError("cannot start the font engine");
  }
  return library_;
}

std::unique_ptr<Font> openFont(FreeType& freetype, const FontMatch& match, int pixelSize) {
  auto face = std::make_unique<Font::Face>();
  face->library = freetype.get();
  face->file = match.file;
  face->faceIndex = match.index;
  face->family = match.family;
  face->pixelSize = pixelSize;
  if (const std::string failed = face->open(); !failed.empty()) throw face->refused(failed);
  // Whole pixels already: FreeType rounds the scaled metrics outward.
  face->ascent = static_cast<int>(face->face->size->metrics.ascender >> 6);
  face->descent = static_cast<int>(-(face->face->size->metrics.descender >> 6));
  face->close();
  return std::make_unique<Font>(std::move(face));
}

Font::Font(std::unique_ptr<Face> face) : face_(std::move(face)) {}
Font::~Font() = default;

int Font::pixelSize() const { return face_->pixelSize; }
int Font::ascent() const { return face_->ascent; }
int Font::descent() const { return face_->descent; }
const std::string& Font::family() const { return face_->family; }
const std::string& Font::file() const { return face_->file; }

int Font::width(std::string_view utf8) {
  int width = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    width += face_->glyph(nextCodePoint(utf8, pos), false).advance;
  }
  return width;
}

void Font::draw(PixelImage& image, Point origin, std::string_view utf8, Rgb color) {
  draw(image, origin, utf8, color, Rect::fromSize(0, 0, image.width, image.height));
}

void Font::draw(PixelImage& image, Point origin, std::string_view utf8, Rgb color,
                const Rect& clip) {
  const Rect area = clip.intersected(Rect::fromSize(0, 0, image.width, image.height));
  if (area.empty()) return;
  const int baseline = origin.y + face_->ascent;
  int pen = origin.x;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Face::Glyph& g = face_->glyph(nextCodePoint(utf8, pos), true);
    const Rect ink = Rect::fromSize(pen + g.left, baseline - g.top, g.width, g.rows);
    const Rect visible = ink.intersected(area);
    for (int y = visible.top; y < visible.bottom; ++y) {
      const std::uint8_t* row = g.coverage.data() + static_cast<std::size_t>(y - ink.top) *
                                                        static_cast<std::size_t>(g.width);
      for (int x = visible.left; x < visible.right; ++x) {
        if (const unsigned c = row[x - ink.left]; c != 0) {
          image.at(x, y) = blend(image.at(x, y), color, c);
        }
      }
    }
    pen += g.advance;
  }
}

}  // namespace tk::drawn
