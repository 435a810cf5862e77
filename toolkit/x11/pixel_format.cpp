#include "pixel_format.h"

#include "xlib.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <limits>
#include <string>

#include "toolkit/posix/process_info.h"
#include "toolkit/seam/errors.h"

namespace tk::x11 {

namespace {

using Class = VisualInfo::Class;

// Levels of each channel's ramp on DirectColor: five bits' worth, as on a 15-bit display,
// for a few dozen round trips at start instead of hundreds.
constexpr int kDirectLevels = 32;
// Grey steps added to the colour cube on PseudoColor: the greys of window faces land on one.
constexpr int kCubeGreys = 16;
// The colour-map classes' colours are looked up by their top five bits of each channel.
constexpr int kBinBits = 5;

const char* className(Class c) {
  switch (c) {
    case Class::StaticGrey: return "StaticGray";
    case Class::GreyScale: return "GrayScale";
    case Class::StaticColour: return "StaticColor";
    case Class::PseudoColour: return "PseudoColor";
    case Class::TrueColour: return "TrueColor";
    case Class::DirectColour: return "DirectColor";
  }
  return "unknown";
}

[[noreturn]] void cannotServe(const VisualInfo& v, const std::string& why) {
  throw EWindowSystemError("the screen's visual (" + std::string(className(v.visualClass)) +
                           ", depth " + std::to_string(v.depth) + ") cannot be drawn on: " + why);
}

// Level i of n from 0 to 255, and the level nearest to v.
unsigned levelValue(int i, int n) {
  return static_cast<unsigned>((i * 255 + (n - 1) / 2) / (n - 1));
}
int nearestLevel(unsigned v, int n) { return static_cast<int>((v * static_cast<unsigned>(n - 1) + 127) / 255); }

unsigned lum(Rgb c) { return (77 * redOf(c) + 150 * greenOf(c) + 29 * blueOf(c)) >> 8; }

bool isGrey(Class c) { return c == Class::StaticGrey || c == Class::GreyScale; }
bool isStatic(Class c) { return c == Class::StaticGrey || c == Class::StaticColour; }

// The visual's masks for the channels of TrueColor and DirectColor: each contiguous, none
// empty, wider than 16 bits or beyond the depth, and no two overlapping.
void checkMasks(const VisualInfo& v) {
  const unsigned long masks[] = {v.redMask, v.greenMask, v.blueMask};
  const unsigned long depthBits =
      v.depth >= std::numeric_limits<unsigned long>::digits ? ~0UL : (1UL << v.depth) - 1;
  for (unsigned long m : masks) {
    const unsigned long run = m == 0 ? 0 : m >> std::countr_zero(m);
    if (m == 0 || (run & (run + 1)) != 0 || std::popcount(m) > 16 || (m & ~depthBits) != 0)
      cannotServe(v, "its colour masks are not three runs of at most 16 bits within the depth");
  }
  if ((masks[0] & masks[1]) != 0 || (masks[0] & masks[2]) != 0 || (masks[1] & masks[2]) != 0)
    cannotServe(v, "its colour masks overlap");
}

// The nearest of the cells had, by level index, for the levels that got none.
std::vector<unsigned long> fillGaps(const std::vector<std::optional<unsigned long>>& parts) {
  std::vector<unsigned long> filled(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (std::size_t d = 0; d < parts.size(); ++d) {
      if (i >= d && parts[i - d]) {
        filled[i] = *parts[i - d];
        break;
      }
      if (i + d < parts.size() && parts[i + d]) {
        filled[i] = *parts[i + d];
        break;
      }
    }
  }
  return filled;
}

}  // namespace

ColorResolution PixelFormat::resolution() const {
  if (cells_ != nullptr) return ColorResolution(cells_);
  return ColorResolution{std::min(red_.bits, 8), std::min(green_.bits, 8), std::min(blue_.bits, 8)};
}

PixelFormat PixelFormat::forVisual(const VisualInfo& v, const ColourMap& map) {
  if (v.depth < 1 || v.depth > 32) cannotServe(v, "no depth from 1 to 32 bits");
  PixelFormat format;
  const auto channelOf = [](unsigned long mask) {
    return Channel{std::countr_zero(mask), std::popcount(mask)};
  };

  if (v.visualClass == Class::TrueColour || v.visualClass == Class::DirectColour) {
    checkMasks(v);
    format.red_ = channelOf(v.redMask);
    format.green_ = channelOf(v.greenMask);
    format.blue_ = channelOf(v.blueMask);
    if (v.visualClass == Class::TrueColour) return format;

    // DirectColor: each channel's subfield indexes a map of its own, which starts out empty.
    // A grey asks for the same level in all three; a channel whose ramp is shorter asks
    // for 0, which black's cells hold already.
    const Channel* channels[] = {&format.red_, &format.green_, &format.blue_};
    const unsigned long masks[] = {v.redMask, v.greenMask, v.blueMask};
    int levels[3];
    std::vector<std::optional<unsigned long>> parts[3];
    for (int k = 0; k < 3; ++k) {
      levels[k] = std::min(1 << channels[k]->bits, kDirectLevels);
      parts[k].resize(static_cast<std::size_t>(levels[k]));
    }
    const int most = *std::max_element(levels, levels + 3);
    for (int i = 0; i < most; ++i) {
      unsigned want[3];
      for (int k = 0; k < 3; ++k) want[k] = i < levels[k] ? levelValue(i, levels[k]) : 0;
      const auto cell = map.allocate(makeRgb(want[0], want[1], want[2]));
      if (!cell) continue;
      for (int k = 0; k < 3; ++k) {
        if (i < levels[k]) parts[k][static_cast<std::size_t>(i)] = cell->pixel & masks[k];
      }
    }
    auto cells = std::make_shared<ColorCells>();
    std::array<std::uint32_t, 256>* tables[] = {&cells->red, &cells->green, &cells->blue};
    for (int k = 0; k < 3; ++k) {
      auto& p = parts[k];
      if (!p.front()) p.front() = map.blackPixel & masks[k];
      if (!p.back()) p.back() = map.whitePixel & masks[k];
      const auto filled = fillGaps(p);
      for (unsigned value = 0; value < 256; ++value) {
        (*tables[k])[value] =
            static_cast<std::uint32_t>(filled[static_cast<std::size_t>(nearestLevel(value, levels[k]))]);
      }
    }
    format.cellCount_ = static_cast<std::size_t>(levels[0] * levels[1] * levels[2]);
    format.cells_ = std::move(cells);
    return format;
  }

  // The colour-map classes: a palette of cells, and each colour drawn with the nearest.
  if (v.mapEntries < 2) cannotServe(v, "its colour map has fewer than two cells");
  std::vector<MapCell> palette;
  if (isStatic(v.visualClass)) {
    std::vector<unsigned long> all(static_cast<std::size_t>(std::min(v.mapEntries, 4096)));
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    palette = map.query(all);
  } else {
    std::vector<Rgb> wanted;
    if (isGrey(v.visualClass)) {
      const int n = std::clamp(v.mapEntries / 4, 2, 64);
      for (int i = 0; i < n; ++i) wanted.push_back(makeRgb(levelValue(i, n), levelValue(i, n), levelValue(i, n)));
    } else {
      // A cube of at most half the map, which leaves the rest to other clients.
      int n = 2;
      while ((n + 1) * (n + 1) * (n + 1) <= v.mapEntries / 2 && n < 6) ++n;
      for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
          for (int b = 0; b < n; ++b)
            wanted.push_back(makeRgb(levelValue(r, n), levelValue(g, n), levelValue(b, n)));
      if (n * n * n + kCubeGreys <= v.mapEntries * 3 / 4) {
        for (int i = 1; i + 1 < kCubeGreys; ++i) {
          const unsigned grey = levelValue(i, kCubeGreys);
          wanted.push_back(makeRgb(grey, grey, grey));
        }
      }
    }
    for (Rgb w : wanted) {
      if (const auto cell = map.allocate(w)) palette.push_back(*cell);
    }
  }
  const unsigned long fixed[] = {map.blackPixel, map.whitePixel};
  for (const MapCell& cell : map.query(fixed)) palette.push_back(cell);
  std::sort(palette.begin(), palette.end(),
            [](const MapCell& a, const MapCell& b) { return a.pixel < b.pixel; });
  palette.erase(std::unique(palette.begin(), palette.end(),
                            [](const MapCell& a, const MapCell& b) { return a.pixel == b.pixel; }),
                palette.end());
  if (palette.empty()) cannotServe(v, "its colour map gives no cells");

  auto cells = std::make_shared<ColorCells>();
  if (isGrey(v.visualClass)) {
    // A grey display shows a colour by its luminance only: the cell is that of the grey
    // nearest to it.
    for (unsigned i = 0; i < 256; ++i) {
      cells->red[i] = 77 * i;
      cells->green[i] = 150 * i;
      cells->blue[i] = 29 * i;
    }
    cells->shift = 8;
    cells->cells.resize(256);
    for (unsigned level = 0; level < 256; ++level) {
      const auto nearest = std::min_element(palette.begin(), palette.end(), [&](const MapCell& a, const MapCell& b) {
        const auto da = static_cast<int>(lum(a.shown)) - static_cast<int>(level);
        const auto db = static_cast<int>(lum(b.shown)) - static_cast<int>(level);
        return da * da < db * db;
      });
      cells->cells[level] = static_cast<std::uint32_t>(nearest->pixel);
    }
  } else {
    // By bins of the channels' top bits, each drawn with the cell nearest to its middle.
    constexpr unsigned kBins = 1U << kBinBits;
    constexpr unsigned kDrop = 8 - kBinBits;
    for (unsigned i = 0; i < 256; ++i) {
      cells->red[i] = (i >> kDrop) << (2 * kBinBits);
      cells->green[i] = (i >> kDrop) << kBinBits;
      cells->blue[i] = i >> kDrop;
    }
    cells->cells.resize(std::size_t{kBins} * kBins * kBins);
    const auto middle = [](unsigned bin) { return static_cast<int>((bin << kDrop) + (1U << kDrop) / 2); };
    // The squared distance summed channel by channel, so that the innermost loop adds one
    // square per cell: 32,768 bins of a few hundred cells each are made at start.
    const std::size_t n = palette.size();
    std::vector<int> viaRed(n);
    std::vector<int> viaGreen(n);
    for (unsigned r = 0; r < kBins; ++r) {
      for (std::size_t i = 0; i < n; ++i) {
        const int d = middle(r) - static_cast<int>(redOf(palette[i].shown));
        viaRed[i] = d * d;
      }
      for (unsigned g = 0; g < kBins; ++g) {
        for (std::size_t i = 0; i < n; ++i) {
          const int d = middle(g) - static_cast<int>(greenOf(palette[i].shown));
          viaGreen[i] = viaRed[i] + d * d;
        }
        for (unsigned b = 0; b < kBins; ++b) {
          std::size_t best = 0;
          int bestDistance = std::numeric_limits<int>::max();
          for (std::size_t i = 0; i < n; ++i) {
            const int d = middle(b) - static_cast<int>(blueOf(palette[i].shown));
            if (const int total = viaGreen[i] + d * d; total < bestDistance) {
              bestDistance = total;
              best = i;
            }
          }
          cells->cells[(r << (2 * kBinBits)) | (g << kBinBits) | b] =
              static_cast<std::uint32_t>(palette[best].pixel);
        }
      }
    }
  }
  format.cellCount_ = palette.size();
  format.cells_ = std::move(cells);
  return format;
}

PixelFormat PixelFormat::forScreen(const Connection& c) {
  const Visual* visual = c.visual();
  VisualInfo info;
  switch (visual->c_class) {
    case StaticGray: info.visualClass = Class::StaticGrey; break;
    case GrayScale: info.visualClass = Class::GreyScale; break;
    case StaticColor: info.visualClass = Class::StaticColour; break;
    case PseudoColor: info.visualClass = Class::PseudoColour; break;
    case TrueColor: info.visualClass = Class::TrueColour; break;
    case DirectColor: info.visualClass = Class::DirectColour; break;
    default:
      throw EWindowSystemError("the screen's visual is of an unknown class " +
                               std::to_string(visual->c_class));
  }
  info.depth = c.depth();
  info.redMask = visual->red_mask;
  info.greenMask = visual->green_mask;
  info.blueMask = visual->blue_mask;
  info.mapEntries = visual->map_entries;

  Display* d = c.display();
  const Colormap colormap = DefaultColormap(d, c.screen());
  ColourMap map;
  map.blackPixel = BlackPixel(d, c.screen());
  map.whitePixel = WhitePixel(d, c.screen());
  const auto shown = [](const XColor& x) {
    return makeRgb(x.red >> 8U, x.green >> 8U, x.blue >> 8U);
  };
  map.allocate = [&](Rgb want) -> std::optional<MapCell> {
    XColor x{};
    x.red = static_cast<unsigned short>(redOf(want) * 257);
    x.green = static_cast<unsigned short>(greenOf(want) * 257);
    x.blue = static_cast<unsigned short>(blueOf(want) * 257);
    if (XAllocColor(d, colormap, &x) == 0) return std::nullopt;
    return MapCell{x.pixel, shown(x)};
  };
  map.query = [&](std::span<const unsigned long> pixels) {
    std::vector<XColor> colours(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) colours[i].pixel = pixels[i];
    XQueryColors(d, colormap, colours.data(), static_cast<int>(colours.size()));
    std::vector<MapCell> cells;
    for (const XColor& x : colours) cells.push_back(MapCell{x.pixel, shown(x)});
    return cells;
  };
  PixelFormat format = forVisual(info, map);
  if (info.visualClass == Class::PseudoColour || info.visualClass == Class::GreyScale) {
    if (format.cellCount() <= 2) {
      std::fprintf(stderr, "%s: the screen's colour map is full; drawing in black and white\n",
                   posix::programName(posix::commandLine()).c_str());
    }
  }
  return format;
}

}  // namespace tk::x11
