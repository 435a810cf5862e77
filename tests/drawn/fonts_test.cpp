// Fonts as the layouts and the boxes see them: heights and advances equal to what Xft
// measured before, the height rules of a FontRequest, the stand-in for a missing family, and
// ink only where it belongs.
#include "toolkit/drawn/fonts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using tk::drawn::Font;
using tk::drawn::FontLibrary;

constexpr tk::Rgb kWhite = tk::makeRgb(255, 255, 255);

tk::PixelImage blank(int width, int height, tk::Rgb color = kWhite) {
  return tk::PixelImage{width, height,
                        std::vector<tk::Rgb>(static_cast<std::size_t>(width * height), color)};
}

// The smallest rectangle holding every pixel that differs from `from`.
tk::Rect inkBounds(const tk::PixelImage& image, tk::Rgb from) {
  tk::Rect ink;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.at(x, y) != from) ink = ink.united(tk::Rect::fromSize(x, y, 1, 1));
    }
  }
  return ink;
}

// What the system's own rules pick for sans-serif, as a user would ask for it.
std::string systemSansSerif() {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("fc-match -f '%{family[0]}' sans-serif", "r"),
                                             pclose);
  std::string out;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  return out;
}

// Ascent and descent as Xft reported them for the same families and pixel sizes (the
// layouts' heights 13, 16 and 20 come from the first rows).
TEST(FontMetrics, EqualWhatTheLayoutsWereMeasuredWith) {
  FontLibrary fonts([] { return "test"; });
  struct Case {
    const char* face;
    int pixelSize;
    const char* family;
    int ascent, descent;
  };
  const Case cases[] = {
      {"MS Sans Serif", 11, "Liberation Sans", 10, 3},
      {"MS Sans Serif", 14, "Liberation Sans", 13, 3},
      {"MS Sans Serif", 17, "Liberation Sans", 16, 4},
      {"DejaVu Sans", 11, "DejaVu Sans", 11, 3},
      {"DejaVu Sans", 14, "DejaVu Sans", 13, 4},
      {"DejaVu Sans", 17, "DejaVu Sans", 16, 5},
  };
  for (const Case& c : cases) {
    const Font& font = fonts.open(c.face, c.pixelSize);
    EXPECT_EQ(font.family(), c.family) << font.file();
    EXPECT_EQ(font.ascent(), c.ascent) << c.face << " " << c.pixelSize;
    EXPECT_EQ(font.descent(), c.descent) << c.face << " " << c.pixelSize;
  }
  // The plain face of the family, not its bold or italic.
  EXPECT_NE(fonts.open("MS Sans Serif", 11).file().find("LiberationSans-Regular"),
            std::string::npos)
      << fonts.open("MS Sans Serif", 11).file();
  EXPECT_EQ(&fonts.open("MS Sans Serif", 11), &fonts.open("Liberation Sans", 11)) << "opened twice";
}

// Advances as Xft gave them (its xOff): the boxes are sized by them.
TEST(FontWidths, EqualTheAdvancesTheBoxesWereSizedBy) {
  FontLibrary fonts([] { return "test"; });
  struct Case {
    const char* face;
    int pixelSize;
    const char* text;
    int width;
  };
  constexpr const char* kLine = "Error reading Timer1.OnTimer: Not enough timers available.";
  const Case cases[] = {
      {"MS Sans Serif", 11, "OK", 16},
      {"MS Sans Serif", 11, "Exception EReadError in module hover at 00012345.", 255},
      {"MS Sans Serif", 11, kLine, 290},
      {"MS Sans Serif", 14, kLine, 382},
      {"MS Sans Serif", 17, kLine, 448},
      {"MS Sans Serif", 11, "", 0},
      // Hinting widens this face's glyphs: 337 pixels from the outlines alone.
      {"DejaVu Sans", 11, kLine, 345},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fonts.open(c.face, c.pixelSize).width(c.text), c.width)
        << c.face << " " << c.pixelSize << " " << c.text;
  }
}

TEST(FontWidths, MalformedUtf8CountsAsReplacementCharacters) {
  FontLibrary fonts([] { return "test"; });
  Font& font = fonts.open("MS Sans Serif", 11);
  const int replacement = font.width("\xEF\xBF\xBD");
  ASSERT_GT(replacement, 0);
  struct Case {
    const char* text;
    int replacements;
  };
  const Case cases[] = {
      {"\xFF", 1},              // never a lead byte
      {"\x80", 1},              // a continuation byte alone
      {"\xC0\xAF", 2},          // an overlong '/', each byte on its own
      {"\xED\xA0\x80", 3},      // a surrogate
      {"\xF4\x90\x80\x80", 4},  // past U+10FFFF
      {"\xE2\x82", 2},          // cut short at the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(font.width(c.text), c.replacements * replacement) << testing::PrintToString(c.text);
  }
  // Well-formed multi-byte text is one character a sequence.
  EXPECT_EQ(font.width("\xC3\xA9\xE2\x82\xAC"),
            font.width("\xC3\xA9") + font.width("\xE2\x82\xAC"));
  EXPECT_LT(font.width("\xE2\x82\xAC"), 3 * replacement);
}

// Negative heights are character heights, positive ones cell heights (the largest size
// whose ascent plus descent fits), 0 the 8-point default at the density.
TEST(FontRequests, FollowTheLayersHeightRules) {
  FontLibrary fonts([] { return "test"; });
  struct Case {
    int height;
    int density;
    int pixelSize;
  };
  // A character height is kept whatever the density (the last row).
  const Case cases[] = {
      {-11, 96, 11}, {-17, 96, 17}, {0, 96, 11}, {0, 120, 13}, {0, 144, 16},  {13, 96, 11},
      {16, 96, 14},  {17, 96, 14},  {12, 96, 9}, {20, 96, 17}, {-11, 144, 11},
  };
  for (const Case& c : cases) {
    const Font& font = fonts.open(tk::FontRequest{"MS Sans Serif", c.height}, c.density);
    EXPECT_EQ(font.pixelSize(), c.pixelSize) << c.height << " at " << c.density;
    if (c.height > 0) {
      EXPECT_LE(font.height(), c.height);
    }
  }
  // A density that rounds the default to nothing still gives a font.
  EXPECT_EQ(fonts.open(tk::FontRequest{"MS Sans Serif", 0}, 1).pixelSize(), 1);
}

TEST(FontStandIn, IsTheSystemsSansSerifAndIsToldOnce) {
  const std::string expected = systemSansSerif();
  ASSERT_FALSE(expected.empty()) << "fc-match gave nothing";
  FontLibrary fonts([] { return "hover"; });
  testing::internal::CaptureStderr();
  const Font& small = fonts.open("No Such Family Anywhere", 11);
  const Font& large = fonts.open("No Such Family Anywhere", 17);
  const Font& found = fonts.open("MS Sans Serif", 11);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(small.family(), expected);
  EXPECT_EQ(large.family(), expected);
  EXPECT_EQ(found.family(), "Liberation Sans");
  EXPECT_EQ(told, "hover: font family \"No Such Family Anywhere\" is not installed; \"" + expected +
                      "\" stands in for it\n");
}

// The lines of /proc/self/maps that name a file containing `part`.
std::vector<std::string> mapped(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Once the layout has its text height, neither a font configuration (its caches are
// megabytes on a desktop with many fonts) nor the face stays in memory; text is drawn all
// the same, the face opened again for it. The missing family goes through the system's
// configuration, which must be let go of as well.
TEST(FontLibraryMemory, KeepsNoConfigurationOrFaceOnceMeasured) {
  FontLibrary fonts([] { return "test"; });
  testing::internal::CaptureStderr();
  for (const char* face : {"MS Sans Serif", "No Such Family Anywhere"}) {
    Font& font = fonts.open(tk::FontRequest{face, 0}, 120);
    EXPECT_GT(font.height(), 0);
    EXPECT_EQ(mapped(".cache-"), std::vector<std::string>{}) << face;
    EXPECT_EQ(mapped(font.file()), std::vector<std::string>{}) << face;
    EXPECT_GT(font.width("OK"), 0) << face;
  }
  testing::internal::GetCapturedStderr();
}

TEST(FontDrawing, InksTheGlyphsInsideTheirLineAndBlendsOverTheImage) {
  FontLibrary fonts([] { return "test"; });
  Font& font = fonts.open("MS Sans Serif", 11);
  const tk::Rgb background = tk::makeRgb(200, 40, 0);
  tk::PixelImage image = blank(60, 30, background);
  const tk::Point origin{7, 5};
  font.draw(image, origin, "H0l", tk::makeRgb(0, 0, 255));

  const tk::Rect ink = inkBounds(image, background);
  const tk::Rect line = tk::Rect::fromSize(origin.x, origin.y, font.width("H0l"), font.height());
  ASSERT_FALSE(ink.empty());
  EXPECT_EQ(ink.intersected(line), ink) << "ink outside the line";
  // The glyphs fill most of their line: none of them went missing or landed in one place.
  EXPECT_GT(ink.width(), line.width() * 3 / 4);
  EXPECT_GT(ink.height(), font.ascent() / 2);
  // Every inked pixel lies between the background and the text colour.
  bool fullInk = false;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const tk::Rgb c = image.at(x, y);
      if (c == background) continue;
      const double left = 1.0 - tk::blueOf(c) / 255.0;  // of the background
      EXPECT_NEAR(tk::redOf(c), 200 * left, 1.0) << x << "," << y;
      EXPECT_NEAR(tk::greenOf(c), 40 * left, 1.0) << x << "," << y;
      fullInk = fullInk || c == tk::makeRgb(0, 0, 255);
    }
  }
  EXPECT_TRUE(fullInk) << "no pixel fully covered: the coverage is scaled wrongly";
}

TEST(FontDrawing, DrawsNothingOutsideTheClipOrTheImage) {
  FontLibrary fonts([] { return "test"; });
  Font& font = fonts.open("MS Sans Serif", 14);
  const std::string text = "Clipped text";
  tk::PixelImage whole = blank(120, 24);
  font.draw(whole, {2, 3}, text, 0);

  const tk::Rect clip{20, 8, 60, 40};
  tk::PixelImage clipped = blank(120, 24);
  font.draw(clipped, {2, 3}, text, 0, clip);
  for (int y = 0; y < whole.height; ++y) {
    for (int x = 0; x < whole.width; ++x) {
      const bool inside = clip.contains({x, y});
      EXPECT_EQ(clipped.at(x, y), inside ? whole.at(x, y) : kWhite) << x << "," << y;
    }
  }
  // Text that starts left of and above the image, and runs past its right edge.
  tk::PixelImage small = blank(10, 6);
  font.draw(small, {-4, -5}, text, 0);
  EXPECT_FALSE(inkBounds(small, kWhite).empty());
  font.draw(small, {3, 2}, text, 0, tk::Rect{-50, -50, 500, 500});
  font.draw(small, {3, 2}, text, 0, tk::Rect{20, 20, 30, 30});
}

}  // namespace
