/*
 * Pins down the generated disc pictures and the icon by recomputing their properties pixel by
 * pixel and byte by byte, with no stored reference image. Membership of the disc is settled first
 * through inDisc, because the later checks use it to decide which pixels must be red and which
 * white. The parameterised fixture builds a fresh image for each test from a table of expected
 * reds, so the normal and the hover picture go through the same checks. The remaining tests encode
 * images to BMP, look at raw offsets and decode them again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "pictures/disc.h"
#include "pictures/icon.h"
#include "toolkit/bmp.h"

namespace {

using pictures::inDisc;
using pictures::kDiscCentre;
using pictures::kPictureSize;

constexpr tk::Rgb kWhite = tk::makeRgb(255, 255, 255);

// Lowest byte first: BE 7D 00 00 reads as 0x7DBE, which is 32190. Each byte is widened before its
// shift, as a plain byte would be promoted to signed int and a top byte of 128 or more would reach
// the sign bit. The caller must leave four bytes after the offset, since the index is not checked.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
// Returns 32 bits although it reads two bytes, so that results compare with unsigned literals just
// as those of le32 do.
std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}

// An outline pixel is in the disc and has at least one of its four direct neighbours outside; a
// gap that touches only diagonally does not count. (50, 0) qualifies because (51, 0) is out.
bool onOutline(int dx, int dy) {
  return inDisc(dx, dy) && (!inDisc(dx + 1, dy) || !inDisc(dx - 1, dy) || !inDisc(dx, dy + 1) ||
                            !inDisc(dx, dy - 1));
}

TEST(DiscMembership, FollowsTheRaggedBandAndItsExceptions) {
  struct Case { int dx, dy; bool in; };
  // With s = dx * dx + dy * dy, the band is where swapping the offsets changes the answer: (39,
  // 32) and (32, 39) both give 2545, yet the first is in and the second out. The exceptions
  // overrule that: (50, 8) gives 2564 and would be in by the row rule, while (7, 50) gives 2549
  // and would be out by the column rule.
  const Case cases[] = {
      {0, 0, true},    {50, 0, true},   {0, 50, true},   {51, 0, false},  {0, -51, false},
      {50, 6, true},   {6, 50, true},   {35, 36, true},  {36, 36, false}, {50, 10, false},
      // 2545 <= s <= 2581: in along the rows, white along the columns...
      {49, 12, true},  {39, 32, true},  {41, 30, true},  {50, 7, true},
      {32, 39, false}, {30, 41, false}, {8, 50, false},  {9, 50, false},
      // ...except these.
      {50, 8, false},  {-50, 8, false}, {50, -9, false}, {-50, -9, false},
      {7, 50, true},   {-7, 50, true},  {7, -50, true},  {12, 49, true},  {-12, -49, true},
  };
  for (const auto& c : cases) EXPECT_EQ(inDisc(c.dx, c.dy), c.in) << c.dx << ", " << c.dy;
}

TEST(DiscMembership, Holds8049PixelsWith284OnTheOutlineAndNoneOnTheBorder) {
  int disc = 0;
  int outline = 0;
  for (int y = 0; y < kPictureSize; ++y) {
    for (int x = 0; x < kPictureSize; ++x) {
      const int dx = x - kDiscCentre;
      const int dy = y - kDiscCentre;
      if (!inDisc(dx, dy)) continue;
      ++disc;
      if (onOutline(dx, dy)) ++outline;
      // With no disc pixel on the border, the four neighbours onOutline looks at lie within the
      // picture too, and the corner that supplies the key colour stays white.
      EXPECT_TRUE(x > 0 && y > 0 && x < kPictureSize - 1 && y < kPictureSize - 1) << x << ", " << y;
    }
  }
  EXPECT_EQ(disc, 8049);
  EXPECT_EQ(outline, 284);
  // Nowhere else: far-off offsets are simply outside.
  EXPECT_FALSE(inDisc(1 << 20, 0));
  // The square of 1 << 20 is 2 to the 40th, whose low 32 bits are all zero. A sum wrapped to 32
  // bits would therefore pass for the centre, so these offsets also guard the arithmetic.
  EXPECT_FALSE(inDisc(-(1 << 20), 1 << 20));
}

// One row of expectations per picture. The last axis value equals rim, because the pixel 50 from
// the centre is itself on the outline; change the two together.
struct PictureCase {
  const char* name;
  tk::PixelImage (*make)();
  unsigned axis[6];  // red at 0, 10, ..., 50 pixels from the centre
  unsigned rim;
  unsigned spread;  // the most two pixels at equal distance may differ
};

const PictureCase kPictures[] = {
    {"normal", pictures::normalPicture, {255, 251, 240, 217, 177, 102}, 102, 10},
    {"hover", pictures::hoverPicture, {255, 254, 252, 247, 234, 173}, 173, 13},
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of PictureCase.
// Failures then show the name in place of a dump of the struct's bytes.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class Picture : public ::testing::TestWithParam<PictureCase> {
 protected:
  void SetUp() override { image = GetParam().make(); }
  // Offsets count from the centre, right and down, and must stay within kDiscCentre either way to
  // land on the picture.
  tk::Rgb atOffset(int dx, int dy) const { return image.at(kDiscCentre + dx, kDiscCentre + dy); }
  unsigned redAt(int dx, int dy) const { return tk::redOf(atOffset(dx, dy)); }
  tk::PixelImage image;
};

TEST_P(Picture, IsWhiteOutsideThePureRedDisc) {
  ASSERT_EQ(image.width, kPictureSize);
  ASSERT_EQ(image.height, kPictureSize);
  ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(kPictureSize * kPictureSize));
  for (int y = 0; y < kPictureSize; ++y) {
    for (int x = 0; x < kPictureSize; ++x) {
      const tk::Rgb p = image.at(x, y);
      if (inDisc(x - kDiscCentre, y - kDiscCentre)) {
        EXPECT_EQ(tk::greenOf(p), 0U) << x << ", " << y;
        EXPECT_EQ(tk::blueOf(p), 0U) << x << ", " << y;
        // The rim is the darkest red allowed, so this lower bound holds for the inside as well.
        EXPECT_GE(tk::redOf(p), GetParam().rim) << x << ", " << y;
      } else {
        EXPECT_EQ(p, kWhite) << x << ", " << y;
      }
    }
  }
  // The key colour comes from the bottom-left pixel.
  EXPECT_EQ(image.at(0, kPictureSize - 1), kWhite);
}

TEST_P(Picture, HasTheListedRedsAlongTheCentreRowAndColumn) {
  for (int i = 0; i < 6; ++i) {
    const int d = 10 * i;
    const unsigned expected = GetParam().axis[i];
    EXPECT_EQ(redAt(d, 0), expected) << d;
    EXPECT_EQ(redAt(-d, 0), expected) << d;
    EXPECT_EQ(redAt(0, d), expected) << d;
    EXPECT_EQ(redAt(0, -d), expected) << d;
  }
}

TEST_P(Picture, GivesEveryOutlinePixelTheRimColour) {
  for (int dy = -kDiscCentre; dy <= kDiscCentre; ++dy) {
    for (int dx = -kDiscCentre; dx <= kDiscCentre; ++dx) {
      if (onOutline(dx, dy)) {
        EXPECT_EQ(atOffset(dx, dy), tk::makeRgb(GetParam().rim, 0, 0)) << dx << ", " << dy;
      }
    }
  }
}

TEST_P(Picture, FallsEverFasterTowardsTheRim) {
  // Along each half axis the red never rises, and the fall over a stretch is never smaller
  // than over the stretch before it (rounded values, so equal is allowed), and strictly
  // larger from one listed point to the next.
  const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& dir : dirs) {
    // Signed values, so that the differences below compare as ordinary numbers even if a red were
    // to rise. The index is the distance from the centre.
    std::vector<int> red;
    for (int d = 0; d <= 50; ++d) red.push_back(static_cast<int>(redAt(d * dir[0], d * dir[1])));
    for (int d = 0; d < 50; ++d) EXPECT_GE(red[d], red[d + 1]) << d;
    for (int w : {5, 10}) {
      // The bound keeps both neighbouring stretches on the disc: for w = 10 the last d is 30,
      // which compares the fall from 30 to 40 with that from 40 to 50.
      for (int d = 0; d + 2 * w <= 50; ++d) {
        EXPECT_LE(red[d] - red[d + w], red[d + w] - red[d + 2 * w]) << "stretch " << w << " at " << d;
      }
    }
    // The listed reds of the normal picture fall by 4, 11, 23, 40 and 75, those of the hover
    // picture by 1, 2, 5, 13 and 61.
    for (int d = 0; d + 20 <= 50; d += 10) EXPECT_LT(red[d] - red[d + 10], red[d + 10] - red[d + 20]) << d;
  }
}

TEST_P(Picture, IsSymmetricAboutTheCentreLinesButNotTheDiagonals) {
  bool diagonalMismatch = false;
  for (int dy = -kDiscCentre; dy <= kDiscCentre; ++dy) {
    for (int dx = -kDiscCentre; dx <= kDiscCentre; ++dx) {
      const tk::Rgb p = atOffset(dx, dy);
      EXPECT_EQ(p, atOffset(-dx, dy)) << dx << ", " << dy;
      EXPECT_EQ(p, atOffset(dx, -dy)) << dx << ", " << dy;
      // One mismatch is enough, and the ragged band already gives one: (39, 32) is red where (32,
      // 39) is white.
      if (p != atOffset(dy, dx)) diagonalMismatch = true;
    }
  }
  EXPECT_TRUE(diagonalMismatch);
}

TEST_P(Picture, VariesLittleBetweenPixelsAtEqualDistance) {
  std::map<int, std::pair<unsigned, unsigned>> range;  // squared distance -> min, max red
  for (int dy = -kDiscCentre; dy <= kDiscCentre; ++dy) {
    for (int dx = -kDiscCentre; dx <= kDiscCentre; ++dx) {
      if (!inDisc(dx, dy)) continue;
      const unsigned r = redAt(dx, dy);
      // The first pixel at a distance sets both ends of the range; later ones find the entry in
      // place and widen it. Offsets (50, 0) and (30, 40), for instance, share the key 2500.
      auto [it, fresh] = range.try_emplace(dx * dx + dy * dy, r, r);
      if (!fresh) {
        it->second.first = std::min(it->second.first, r);
        it->second.second = std::max(it->second.second, r);
      }
    }
  }
  for (const auto& [s, mm] : range) EXPECT_LE(mm.second - mm.first, GetParam().spread) << "s = " << s;
}

// The sizes follow from the width: 103 pixels of 3 bytes make 309, padded to 312 for a multiple of
// four. 103 such rows give 32136 bytes, and the 54 header bytes bring the file to 32190.
TEST_P(Picture, WritesTheFixedBmpLayout) {
  const std::vector<std::uint8_t> file = tk::writeBmp24(image);
  ASSERT_EQ(file.size(), 32190U);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(le32(file, 2), 32190U);   // file size
  EXPECT_EQ(le32(file, 6), 0U);       // reserved
  EXPECT_EQ(le32(file, 10), 54U);     // pixel data offset
  EXPECT_EQ(le32(file, 14), 40U);     // information header size
  EXPECT_EQ(le32(file, 18), 103U);    // width
  EXPECT_EQ(le32(file, 22), 103U);    // height, positive: bottom row first
  EXPECT_EQ(le16(file, 26), 1U);      // planes
  EXPECT_EQ(le16(file, 28), 24U);     // bits per pixel
  EXPECT_EQ(le32(file, 30), 0U);      // compression
  EXPECT_EQ(le32(file, 34), 32136U);  // image size
  for (std::size_t at = 38; at < 54; at += 4) EXPECT_EQ(le32(file, at), 0U) << at;
  for (std::size_t row = 0; row < 103; ++row) {
    const std::size_t end = 54 + row * 312 + 309;
    EXPECT_EQ(file[end] | file[end + 1] | file[end + 2], 0) << "padding of row " << row;
  }
  // The first stored row is the picture's bottom row: the disc's lowest pixel is the
  // centre column's, 50 rows below the centre, in the second row from the bottom.
  const std::size_t lowest = 54 + 1 * 312 + 51 * 3;
  // Bytes are stored blue, green, red, so the red of a pixel is at its offset plus 2.
  EXPECT_EQ(file[lowest + 2], GetParam().rim);
  EXPECT_EQ(file[lowest + 1], 0);
  EXPECT_EQ(file[lowest], 0);
  EXPECT_EQ(tk::readBmp(file), image);
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, Picture, ::testing::ValuesIn(kPictures),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Pictures, HoverDiffersFromNormalOnlyInBrighterReds) {
  const tk::PixelImage normal = pictures::normalPicture();
  const tk::PixelImage hover = pictures::hoverPicture();
  ASSERT_EQ(normal.pixels.size(), hover.pixels.size());
  const std::vector<std::uint8_t> a = tk::writeBmp24(normal);
  const std::vector<std::uint8_t> b = tk::writeBmp24(hover);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The test for 54 comes first, since i - 54 would wrap below it. As 312 is a multiple of 3,
    // the remainder 2 marks red in every row, but it also matches the last padding byte, 311,
    // which the limit of 309 excludes.
    const bool redByte = i >= 54 && (i - 54) % 312 < 309 && (i - 54) % 3 == 2;
    if (!redByte) {
      EXPECT_EQ(a[i], b[i]) << "byte " << i;
    } else {
      // Equal is allowed because white pixels and the centre have 255 in both pictures; the final
      // inequality rules out two identical files.
      EXPECT_LE(a[i], b[i]) << "byte " << i;
    }
  }
  EXPECT_NE(a, b);
}

TEST(MainIcon, Is32By32InTheSixteenClassicColours) {
  const std::set<tk::Rgb> classic = {
      tk::makeRgb(0, 0, 0),       tk::makeRgb(128, 0, 0),     tk::makeRgb(0, 128, 0),
      tk::makeRgb(128, 128, 0),   tk::makeRgb(0, 0, 128),     tk::makeRgb(128, 0, 128),
      tk::makeRgb(0, 128, 128),   tk::makeRgb(192, 192, 192), tk::makeRgb(128, 128, 128),
      tk::makeRgb(255, 0, 0),     tk::makeRgb(0, 255, 0),     tk::makeRgb(255, 255, 0),
      tk::makeRgb(0, 0, 255),     tk::makeRgb(255, 0, 255),   tk::makeRgb(0, 255, 255),
      tk::makeRgb(255, 255, 255),
  };
  const tk::PixelImage icon = pictures::mainIcon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.pixels.size(), 32U * 32U);
  std::set<tk::Rgb> used;
  for (tk::Rgb p : icon.pixels) {
    EXPECT_TRUE(classic.count(p)) << std::hex << p;
    used.insert(p);
  }
  EXPECT_GE(used.size(), 3U) << "a picture, not a blank square";
  // The encoded icon must decode to exactly the pixels checked above, so the two forms cannot
  // drift apart.
  EXPECT_EQ(tk::readBmp(pictures::mainIconBmp()), icon);
}

}  // namespace
