/*
 * Checks the toolkit's scaling arithmetic against tables of worked values: the rounding of a
 * product over a divisor, font heights at several densities, and rectangles scaled edge by edge
 * under a limit. The tables hold plain numbers, so a change of rounding shows as a difference of
 * one pixel.
 */
#include "toolkit/scaling.h"

#include <gtest/gtest.h>

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  struct Case { int a, b, c, expected; };
  // -11 * 144 / 96 is -16.5 and must give -17; a divisor of 0 gives 0.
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
  struct Case { int m; tk::Rect expected; };
  // At 16/13 the edges 32 and 137 become 39 and 169, 130 apart; the width 105 scaled alone would
  // give 129.
  const Case cases[] = {{20, tk::Rect{49, 25, 211, 186}},
                        {16, tk::Rect{39, 20, 169, 149}},
                        {13, tk::Rect::fromSize(32, 16, 105, 105)}};
  for (const auto& c : cases) {
    tk::Rect out;
    ASSERT_TRUE(tk::scaledRect(tk::Rect::fromSize(32, 16, 105, 105), c.m, 13, 1 << 24, out));
    EXPECT_EQ(out, c.expected) << c.m;
  }
}

TEST(ScaledRect, RefusesEdgesBeyondTheLimit) {
  tk::Rect out{1, 2, 3, 4};
  EXPECT_FALSE(tk::scaledRect(tk::Rect{-798537, 0, 250039, 10}, 100000, 13, 1 << 24, out));
  // A refusal leaves the output as it was.
  EXPECT_EQ(out, (tk::Rect{1, 2, 3, 4}));
  EXPECT_TRUE(tk::scaledRect(tk::Rect{0, 0, 1000, 10}, 2, 1, 2000, out));
  EXPECT_FALSE(tk::scaledRect(tk::Rect{0, 0, 1001, 10}, 2, 1, 2000, out));
}

}  // namespace
