// Text for the backends that draw it themselves: faces found with fontconfig, measured and
// drawn with FreeType into the layer's pixel images. No windowing system in here, and no
// fontconfig or FreeType in this header.
//
// Start with a FontLibrary (one per backend), open a Font from it by face name and pixel
// size or by the layer's FontRequest, then measure and draw with the Font.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/seam/backend.h"
#include "toolkit/seam/geometry.h"
#include "toolkit/seam/pixels.h"

namespace tk::drawn {

// The family used for a face name. The faces that stored layouts name map to
// metric-compatible families here; any other name is looked up as it is.
std::string substituteFamily(const std::string& face);

// One face at one pixel size, made and owned by a FontLibrary; it lives as long as the
// library. Not for use from more than one thread.
class Font {
 public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The character height it was opened at.
  [[nodiscard]] int pixelSize() const;
  // Whole pixels above and below the baseline, as the face's hinted metrics give them.
  [[nodiscard]] int ascent() const;
  [[nodiscard]] int descent() const;
  // The text height the layouts scale by: ascent plus descent. Lines are set this far apart.
  [[nodiscard]] int height() const { return ascent() + descent(); }

  // How far the pen moves over the text: the sum of the characters' hinted advances, with
  // no kerning. Malformed UTF-8 counts as U+FFFD.
  int width(std::string_view utf8);
  // Draws the text with the top of its line at origin (its baseline at origin.y + ascent()):
  // each pixel of a glyph blends color over what the image holds by the glyph's grey
  // coverage there. Nothing is drawn outside clip or outside the image.
  void draw(PixelImage& image, Point origin, std::string_view utf8, Rgb color, const Rect& clip);
  void draw(PixelImage& image, Point origin, std::string_view utf8, Rgb color);

  // What fontconfig found: the family's name and the face's file.
  [[nodiscard]] const std::string& family() const;
  [[nodiscard]] const std::string& file() const;

  struct Face;  // the FreeType side, private to the library
  explicit Font(std::unique_ptr<Face> face);

 private:
  std::unique_ptr<Face> face_;
};

// Finds, opens and keeps fonts. Each face name and size is looked up and opened once.
//
// The family a name stands for is looked for first where Debian installs it, in that
// directory alone, then in the font directories, in neither case with the system's
// configuration files, which take most of a start-up to read; what a lookup costs thus
// does not grow with the fonts a desktop has installed. When that family is not
// installed, the system's own configuration is loaded and its choice for
// sans-serif stands in (what `fc-match sans-serif` shows), and one line on standard error
// says which family stands in; nothing is said when the family is found. Someone who
// points fontconfig at a configuration of their own (FONTCONFIG_FILE, FONTCONFIG_PATH)
// gets that one for every lookup. Of a lookup only the face's file is kept, and a face is
// open only while text is measured or drawn.
class FontLibrary {
 public:
  // programName gives the name that begins the line said when a family stands in for
  // another; it is asked only then.
  explicit FontLibrary(std::function<std::string()> programName);
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // face (before substitution) at a character height of pixelSize pixels (at least 1).
  // Throws EWindowSystemError when no font at all can be found or opened.
  Font& open(const std::string& face, int pixelSize);
  // The font for a FontRequest: negative heights are character heights, positive ones cell
  // heights (ascent plus descent), and 0 the 8-point default at the given density.
  Font& open(const FontRequest& request, int density);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tk::drawn
