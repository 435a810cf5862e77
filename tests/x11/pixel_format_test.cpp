// Pixel formats for every class of visual, built against a colour map made up here: which
// cells they ask for, which they draw each colour with, and that the key comparison sees
// the same cells as the drawing.
#include <gtest/gtest.h>

#include <map>

#include "toolkit/seam/errors.h"
#include "toolkit/x11/pixel_format.h"

namespace {

using tk::Rgb;
using tk::makeRgb;
using tk::x11::ColourMap;
using tk::x11::MapCell;
using tk::x11::PixelFormat;
using tk::x11::VisualInfo;
using Class = VisualInfo::Class;

// A colour map of `size` cells, black at 0 and white at 1 as Xvfb has them. A dynamic one
// hands out free cells until none is left; a static one holds a grey ramp (or nothing
// but the fixed two) and answers queries. DirectColor hands out subfield indices per
// channel, as the server's maps of each channel do.
struct FakeMap {
  int size = 256;
  bool full = false;
  std::map<unsigned long, Rgb> cells{{0, makeRgb(0, 0, 0)}, {1, makeRgb(255, 255, 255)}};
  int allocations = 0;
  int queries = 0;

  ColourMap map() {
    ColourMap m;
    m.blackPixel = 0;
    m.whitePixel = 1;
    m.allocate = [this](Rgb want) -> std::optional<MapCell> {
      ++allocations;
      for (const auto& [pixel, shown] : cells) {
        if (shown == want) return MapCell{pixel, shown};
      }
      if (full || static_cast<int>(cells.size()) >= size) return std::nullopt;
      const unsigned long pixel = cells.size();
      cells[pixel] = want;
      return MapCell{pixel, want};
    };
    m.query = [this](std::span<const unsigned long> pixels) {
      ++queries;
      std::vector<MapCell> out;
      for (unsigned long p : pixels) out.push_back(MapCell{p, cells.count(p) ? cells[p] : Rgb{0}});
      return out;
    };
    return m;
  }
};

VisualInfo visual(Class c, int depth, unsigned long r = 0, unsigned long g = 0, unsigned long b = 0,
                  int entries = 256) {
  return VisualInfo{c, depth, r, g, b, entries};
}

// Every colour of a coarse sweep: what the key comparison takes for a colour's cell is the
// pixel it is drawn with.
void expectCellsMatchPixels(const PixelFormat& format) {
  const tk::ColorResolution res = format.resolution();
  ASSERT_NE(res.cells, nullptr);
  for (unsigned r = 0; r < 256; r += 15)
    for (unsigned g = 0; g < 256; g += 15)
      for (unsigned b = 0; b < 256; b += 15) {
        const Rgb c = makeRgb(r, g, b);
        ASSERT_EQ(res.cells->of(c), format.pixelOf(c)) << std::hex << c;
      }
}

TEST(PixelFormat, TrueColourPlacesTheTopBitsAndAsksTheMapNothing) {
  struct Case {
    int depth;
    unsigned long r, g, b;
    Rgb colour;
    unsigned long pixel;
    tk::ColorResolution resolution;
  };
  const Case cases[] = {
      {24, 0xff0000, 0xff00, 0xff, makeRgb(0x12, 0x34, 0x56), 0x123456, {8, 8, 8}},
      {16, 0xf800, 0x7e0, 0x1f, makeRgb(255, 255, 255), 0xffff, {5, 6, 5}},
      {16, 0xf800, 0x7e0, 0x1f, makeRgb(248, 252, 248), 0xffff, {5, 6, 5}},
      {15, 0x7c00, 0x3e0, 0x1f, makeRgb(255, 0, 0), 0x7c00, {5, 5, 5}},
      // 3-3-2 with red at the bottom, as Xvfb's 8-bit TrueColor has it.
      {8, 0x7, 0x38, 0xc0, makeRgb(255, 255, 0), 0x3f, {3, 3, 2}},
      // Wider channels repeat their top bits: white is every bit set.
      {30, 0x3ff00000, 0xffc00, 0x3ff, makeRgb(255, 255, 255), 0x3fffffff, {8, 8, 8}},
      {30, 0x3ff00000, 0xffc00, 0x3ff, makeRgb(0x80, 0, 0), 0x202UL << 20, {8, 8, 8}},
  };
  for (const Case& c : cases) {
    FakeMap fake;
    const PixelFormat format = PixelFormat::forVisual(visual(Class::TrueColour, c.depth, c.r, c.g, c.b), fake.map());
    EXPECT_EQ(format.pixelOf(c.colour), c.pixel) << "depth " << c.depth << std::hex << " colour " << c.colour;
    EXPECT_EQ(format.resolution(), c.resolution) << "depth " << c.depth;
    EXPECT_EQ(fake.allocations + fake.queries, 0) << "round trips on TrueColor";
  }
  FakeMap fake;
  EXPECT_TRUE(PixelFormat::forVisual(visual(Class::TrueColour, 24, 0xff0000, 0xff00, 0xff), fake.map()).isIdentity());
}

TEST(PixelFormat, AVisualThatCannotBeDrawnOnIsAClearError) {
  const VisualInfo refused[] = {
      visual(Class::TrueColour, 24, 0xff0000, 0xff0000, 0xff),   // overlapping
      visual(Class::TrueColour, 24, 0, 0xff00, 0xff),            // a channel without bits
      visual(Class::TrueColour, 16, 0xf0f0, 0x0f00, 0x000f),     // not one run of bits
      visual(Class::TrueColour, 16, 0xff0000, 0xff00, 0xff),     // beyond the depth
      visual(Class::DirectColour, 32, 0xffff0000, 0xffff, 0),    // a channel of none
      visual(Class::TrueColour, 0, 1, 2, 4),
      visual(Class::TrueColour, 33, 1, 2, 4),
      visual(Class::PseudoColour, 8, 0, 0, 0, 1),
  };
  for (const VisualInfo& v : refused) {
    FakeMap fake;
    try {
      PixelFormat::forVisual(v, fake.map());
      ADD_FAILURE() << "drew on depth " << v.depth << std::hex << " masks " << v.redMask << " "
                    << v.greenMask << " " << v.blueMask;
    } catch (const tk::EWindowSystemError& e) {
      EXPECT_EQ(e.message().rfind("the screen's visual (", 0), 0U) << e.message();
      EXPECT_NE(e.message().find("cannot be drawn on"), std::string::npos) << e.message();
    }
  }
}

TEST(PixelFormat, PseudoColourDrawsWithTheNearestOfACubeAndGreysItWasGiven) {
  FakeMap fake;
  const PixelFormat format = PixelFormat::forVisual(visual(Class::PseudoColour, 8), fake.map());
  expectCellsMatchPixels(format);
  // At most half the map for the cube, and room for others left.
  EXPECT_LE(fake.cells.size(), 192U);
  EXPECT_GE(format.cellCount(), 125U);
  const auto shown = [&](Rgb c) { return fake.cells.at(format.pixelOf(c)); };
  EXPECT_EQ(shown(makeRgb(255, 255, 255)), makeRgb(255, 255, 255));
  EXPECT_EQ(shown(makeRgb(255, 0, 0)), makeRgb(255, 0, 0));
  EXPECT_EQ(shown(makeRgb(0, 0, 0)), makeRgb(0, 0, 0));
  // The window's face lands on a grey near it, not on white, which is the pictures' key.
  const Rgb face = shown(makeRgb(240, 240, 240));
  EXPECT_EQ(tk::redOf(face), tk::greenOf(face));
  EXPECT_NEAR(tk::redOf(face), 240, 8);
  // The disc's outline (102) and its centre (255) stay apart.
  EXPECT_NE(format.pixelOf(makeRgb(102, 0, 0)), format.pixelOf(makeRgb(255, 0, 0)));
}

TEST(PixelFormat, AFullColourMapLeavesBlackAndWhite) {
  FakeMap fake;
  fake.full = true;
  const PixelFormat format = PixelFormat::forVisual(visual(Class::PseudoColour, 8), fake.map());
  EXPECT_EQ(format.cellCount(), 2U);
  EXPECT_EQ(format.pixelOf(makeRgb(102, 0, 0)), 0U);
  EXPECT_EQ(format.pixelOf(makeRgb(240, 240, 240)), 1U);
  expectCellsMatchPixels(format);
}

TEST(PixelFormat, GreyDisplaysTellColoursApartByTheirLuminanceOnly) {
  for (const Class c : {Class::GreyScale, Class::StaticGrey}) {
    FakeMap fake;
    if (c == Class::StaticGrey) {
      // A static map: every cell is there to be read, none is allocated.
      for (unsigned i = 0; i < 256; ++i) fake.cells[i] = makeRgb(i, i, i);
      fake.full = true;
    }
    const PixelFormat format = PixelFormat::forVisual(visual(c, 8), fake.map());
    expectCellsMatchPixels(format);
    const auto grey = [&](Rgb colour) { return tk::redOf(fake.cells.at(format.pixelOf(colour))); };
    EXPECT_EQ(format.pixelOf(makeRgb(100, 100, 100)), format.pixelOf(makeRgb(50, 145, 0)));
    EXPECT_NEAR(grey(makeRgb(255, 0, 0)), 77, 4);  // red's luminance
    EXPECT_NEAR(grey(makeRgb(240, 240, 240)), 240, 4);
    EXPECT_NE(format.pixelOf(makeRgb(102, 0, 0)), format.pixelOf(makeRgb(255, 0, 0)));
    if (c == Class::StaticGrey) {
      EXPECT_EQ(fake.allocations, 0);
    }
  }
}

TEST(PixelFormat, DirectColourRampsEachChannelThroughItsOwnMap) {
  // Each channel's map hands out its next index; the pixel is the three indices in place.
  std::map<unsigned, unsigned> nextIndex;  // per channel
  std::map<std::pair<int, unsigned>, unsigned> indexOfLevel;
  const unsigned long masks[] = {0x7, 0x38, 0xc0};  // 3-3-2, red at the bottom
  ColourMap m;
  m.blackPixel = 0;
  m.whitePixel = 0xff;
  int allocations = 0;
  m.allocate = [&](Rgb want) -> std::optional<MapCell> {
    ++allocations;
    const unsigned levels[] = {tk::redOf(want), tk::greenOf(want), tk::blueOf(want)};
    unsigned long pixel = 0;
    for (int k = 0; k < 3; ++k) {
      const unsigned entries = static_cast<unsigned>(masks[k] >> __builtin_ctzl(masks[k])) + 1;
      unsigned index = 0;
      if (levels[k] == 255) {
        index = entries - 1;  // white's
      } else if (levels[k] != 0) {
        auto [it, fresh] = indexOfLevel.try_emplace({k, levels[k]}, 0);
        if (fresh) it->second = ++nextIndex[static_cast<unsigned>(k)];
        index = it->second;
        if (index >= entries - 1) return std::nullopt;  // that channel's map is full
      }
      pixel |= static_cast<unsigned long>(index) << __builtin_ctzl(masks[k]);
    }
    return MapCell{pixel, want};
  };
  m.query = [](std::span<const unsigned long>) { return std::vector<MapCell>{}; };
  const PixelFormat format =
      PixelFormat::forVisual(visual(Class::DirectColour, 8, 0x7, 0x38, 0xc0, 8), m);
  expectCellsMatchPixels(format);
  EXPECT_EQ(allocations, 8) << "one grey a level of the longest ramp";
  EXPECT_EQ(format.pixelOf(makeRgb(255, 255, 255)), 0xffU);
  EXPECT_EQ(format.pixelOf(makeRgb(0, 0, 0)), 0U);
  // A channel's value goes through its own subfield only.
  EXPECT_EQ(format.pixelOf(makeRgb(255, 0, 0)), 0x7U);
  EXPECT_EQ(format.pixelOf(makeRgb(0, 0, 255)), 0xc0U);
  EXPECT_NE(format.pixelOf(makeRgb(102, 0, 0)), format.pixelOf(makeRgb(177, 0, 0)));
}

}  // namespace
