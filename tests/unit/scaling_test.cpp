#include "scaling.h"

#include <gtest/gtest.h>

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  struct Case { int a, b, c, expected; };
  const Case cases[] = {
      {-11, 144, 96, -17}, {11, 144, 96, 17}, {-11, 120, 96, -14}, {-11, 192, 96, -22},
      {32, 20, 13, 49},    {16, 20, 13, 25},  {137, 20, 13, 211},  {1, 1, 2, 1},
      {-1, 1, 2, -1},      {0, 5, 7, 0},      {7, 1, 0, 0},        {3, 1, -2, -2},
  };
  for (const auto& c : cases) EXPECT_EQ(tk::mulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(ScaledFontHeight, KeepsTheStoredHeightWhereTheSystemDefaultMatches) {
  struct Case { int density, expected; };
  // The system's default is -round(8 * density / 72): -11 at 96 and at 100 pixels per inch.
  const Case cases[] = {{96, -11}, {100, -11}, {120, -14}, {144, -17}, {192, -22}, {72, -8}};
  for (const auto& c : cases) EXPECT_EQ(tk::scaledFontHeight(-11, 96, c.density), c.expected) << c.density;
}

TEST(ScaledRect, ScalesEdgesAndTakesTheDifferences) {
  EXPECT_EQ(tk::scaledRect(tk::Rect::fromSize(32, 16, 105, 105), 20, 13), (tk::Rect{49, 25, 211, 186}));
  EXPECT_EQ(tk::scaledRect(tk::Rect::fromSize(32, 16, 105, 105), 16, 13), (tk::Rect{39, 20, 169, 149}));
  EXPECT_EQ(tk::scaledRect(tk::Rect::fromSize(32, 16, 105, 105), 13, 13), tk::Rect::fromSize(32, 16, 105, 105));
}

}  // namespace
