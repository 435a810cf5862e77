// putPixels against what the server really holds afterwards.
#include <algorithm>

#include "backend_fixture.h"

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
    const tk::PixelBand band = backend.lendBand(w, part);
    tk::Rgb* to = band.pixels;
    for (int y = part.top; y < part.bottom; ++y)
      for (int x = part.left; x < part.right; ++x) *to++ = image.at(x, y);
    backend.putPixels(w, band);
  }
}

class X11Pixels : public BackendTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(X11Pixels, OnlyTheAreaIsPutAndEveryPixelArrivesExactly) {
  start({.screen = GetParam()});
  const tk::WindowId w = showWindow(tk::Rect::fromSize(20, 30, 120, 90));
  const tk::Size size = backend().clientSize(w);
  ASSERT_EQ(size, (tk::Size{120, 90}));
  const auto pixelCount = static_cast<std::size_t>(size.width * size.height);

  const tk::Rgb base = tk::makeRgb(0x12, 0x34, 0x56);
  const tk::PixelImage plain{size.width, size.height, std::vector<tk::Rgb>(pixelCount, base)};
  putArea(backend(), w, plain, tk::Rect::fromSize(0, 0, size.width, size.height), size.height);

  // Every channel value, including the ones right at a truncation step.
  tk::PixelImage pattern{size.width, size.height, std::vector<tk::Rgb>(pixelCount)};
  std::uint32_t seed = 12345;
  for (auto& p : pattern.pixels) {
    seed = seed * 1664525U + 1013904223U;
    p = seed >> 8;
  }
  const tk::Rect area = tk::Rect::fromSize(10, 5, 60, 40);
  putArea(backend(), w, pattern, area, 7);
  tk::Event ignored;
  while (backend().nextEvent(ignored, false)) {
  }

  const tk::ColorResolution resolution = backend().colorResolution();
  const xtest::Snapshot shot = observer().clientSnapshot(w);
  const xtest::Rect& at = shot.area();
  int wrong = 0;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const tk::Rgb sent = area.contains({x, y}) ? pattern.at(x, y) : base;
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

INSTANTIATE_TEST_SUITE_P(Depth, X11Pixels, ::testing::Values("1280x1024x24", "800x600x16"),
                         [](const auto& p) {
                           return std::string(p.index == 0 ? "Depth24" : "Depth16");
                         });

}  // namespace
}  // namespace x11test
