#include "toolkit/seam/bands.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

constexpr int kMax = tk::Backend::kMaxBandPixels;

// Whatever the area, its bands cover it exactly once, each within the bound, top to bottom;
// where a row fits in a band, every band is whole rows of the area.
TEST(Bands, CoverTheAreaOnceWithinTheBound) {
  const tk::Rect areas[] = {
      {0, 0, 285, 289},        {32, 16, 137, 121},    {0, 0, 1, 1},
      {5, 7, 5 + kMax, 9},     {0, 0, kMax + 1, 3},   {-3, 2, 7680 - 3, 4320 + 2},
      {0, 0, 3 * kMax + 5, 2}, {0, 0, 1, 3 * kMax},   {10, 10, 10, 20},
  };
  for (const tk::Rect& area : areas) {
    std::vector<tk::Rect> bands;
    tk::forEachBand(area, [&](const tk::Rect& b) { bands.push_back(b); });
    long long covered = 0;
    for (std::size_t i = 0; i < bands.size(); ++i) {
      const tk::Rect& b = bands[i];
      EXPECT_FALSE(b.empty());
      EXPECT_LE(static_cast<long long>(b.width()) * b.height(), kMax);
      EXPECT_EQ(b.intersected(area), b) << "a band outside the area";
      if (area.width() <= kMax) {
        EXPECT_EQ(b.width(), area.width()) << "not whole rows";
      }
      for (std::size_t j = 0; j < i; ++j) {
        EXPECT_TRUE(b.intersected(bands[j]).empty());
      }
      if (i > 0) {
        EXPECT_GE(b.top, bands[i - 1].top);
      }
      covered += static_cast<long long>(b.width()) * b.height();
    }
    EXPECT_EQ(covered, area.empty() ? 0 : static_cast<long long>(area.width()) * area.height())
        << area.left << "," << area.top << " to " << area.right << "," << area.bottom;
  }
}

TEST(Bands, MemoryIsLentForAnyAreaWithinTheBoundAndForNoOther) {
  tk::BandMemory memory;
  const tk::PixelBand first = memory.lend({0, 0, kMax, 1});
  EXPECT_NE(first.pixels, nullptr);
  first.pixels[kMax - 1] = 1;  // all of it is there
  EXPECT_EQ(memory.lend({3, 4, 5, 6}).pixels, first.pixels) << "the store is had once";
  EXPECT_THROW(memory.lend({0, 0, kMax + 1, 1}), std::invalid_argument);
  EXPECT_THROW(memory.lend({0, 0, 0, 5}), std::invalid_argument);
}

}  // namespace
