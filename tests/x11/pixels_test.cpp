// putPixels against what the server really holds afterwards.
#include <algorithm>

#include "backend_fixture.h"
#include "toolkit/seam/bands.h"

namespace x11test {
namespace {

// What a colour reads back as: its kept top bits, widened again by repeating them.
tk::Rgb shownAs(tk::Rgb c, const tk::ColorResolution& r) {
  auto widen = [](unsigned v, int bits) {
    if (bits >= 8) return v;
    const unsigned top = v >> (8 - bits);
    unsigned out = 0;
    int filled = 0;
    for (; filled < 8; filled += bits) out = (out << bits) | top;
    return out >> (filled - 8);
  };
  return tk::makeRgb(widen(tk::redOf(c), r.redBits), widen(tk::greenOf(c), r.greenBits),
                     widen(tk::blueOf(c), r.blueBits));
}

// Puts area of a client-sized image as the layer does, in bands (here of `rows` rows).
void putArea(tk::Backend& backend, tk::WindowId w, const tk::PixelImage& image,
             const tk::Rect& area, int rows) {
  for (int top = area.top; top < area.bottom; top += rows) {
    const tk::Rect part{area.left, top, area.right, std::min(area.bottom, top + rows)};
    const tk::PixelBand band = backend.lendBand(w, part, tk::Size{image.width, image.height});
    tk::copyToBand(image, band);
    backend.putPixels(w, band);
  }
}

struct PixelsCase {
  const char* name;
  const char* screen;
  tk::Size client;
  bool shared;  // the window is large enough for its bands to go through shared memory
};

class X11Pixels : public BackendTest, public ::testing::WithParamInterface<PixelsCase> {};

// A plain colour over the whole client, then a pattern over part of it in bands of another
// height, then a strip right of the pattern filled by the server; every pixel must read
// back as sent, the pattern's inside its area, the fill's in the strip (the pixel a band of
// its colour would have had, at every depth), the colour elsewhere. The large window's
// bands go round the shared segment's slots several times before the fill.
TEST_P(X11Pixels, OnlyTheAreaIsPutAndEveryPixelArrivesExactly) {
  const PixelsCase& c = GetParam();
  start({.screen = c.screen});
  const tk::WindowId w = showWindow(tk::Rect::fromSize(0, 0, c.client.width, c.client.height));
  const tk::Size size = backend().clientSize(w);
  ASSERT_EQ(size, c.client);
  const auto pixelCount = static_cast<std::size_t>(size.width * size.height);
  const int fullRows = tk::Backend::kMaxBandPixels / size.width;

  const tk::Rgb base = tk::makeRgb(0x12, 0x34, 0x56);
  const tk::PixelImage plain{size.width, size.height, std::vector<tk::Rgb>(pixelCount, base)};
  putArea(backend(), w, plain, tk::Rect::fromSize(0, 0, size.width, size.height), fullRows);

  // Every channel value, including the ones right at a truncation step.
  tk::PixelImage pattern{size.width, size.height, std::vector<tk::Rgb>(pixelCount)};
  std::uint32_t seed = 12345;
  for (auto& p : pattern.pixels) {
    seed = seed * 1664525U + 1013904223U;
    p = seed >> 8;
  }
  const tk::Rect area{10, 5, size.width / 2 + 10, size.height / 2 + 5};
  putArea(backend(), w, pattern, area, c.shared ? fullRows / 3 : 7);
  EXPECT_EQ(backend().uploader().sharing(), c.shared);
  const tk::Rgb filled = tk::makeRgb(0xab, 0xcd, 0xef);
  const tk::Rect strip{area.right, 0, size.width, size.height};
  // Reaching past the client: what lies outside is dropped.
  backend().fillPixels(w, tk::Rect{strip.left, strip.top, strip.right + 50, strip.bottom + 50},
                       size, filled);
  tk::Event ignored;
  while (backend().nextEvent(ignored, false)) {
  }

  const tk::ColorResolution resolution = backend().colorResolution();
  const xtest::Snapshot shot = observer().clientSnapshot(w);
  const xtest::Rect& at = shot.area();
  int wrong = 0;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const tk::Rgb sent = strip.contains({x, y})  ? filled
                           : area.contains({x, y}) ? pattern.at(x, y)
                                                   : base;
      const tk::Rgb expected = shownAs(sent, resolution);
      const tk::Rgb got = shot.at(at.x + x, at.y + y);
      if (got != expected && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": sent " << xtest::rgbText(sent)
                      << ", expected " << xtest::rgbText(expected) << ", got "
                      << xtest::rgbText(got);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Depth, X11Pixels,
    ::testing::Values(PixelsCase{"Depth24", "1280x1024x24", {120, 90}, false},
                      PixelsCase{"Depth16", "800x600x16", {120, 90}, false},
                      PixelsCase{"Depth24Large", "1280x1024x24", {1000, 700}, true},
                      PixelsCase{"Depth16Large", "800x600x16", {800, 600}, true}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace x11test
