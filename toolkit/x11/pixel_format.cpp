#include "pixel_format.h"

#include <bit>

namespace tk::x11 {

namespace {

PixelFormat::Channel channelOf(unsigned long mask) {
  if (mask == 0) return {0, 0};
  return {std::countr_zero(mask), std::popcount(mask)};
}

}  // namespace

PixelFormat PixelFormat::fromMasks(unsigned long red, unsigned long green, unsigned long blue) {
  return PixelFormat{channelOf(red), channelOf(green), channelOf(blue)};
}

}  // namespace tk::x11
