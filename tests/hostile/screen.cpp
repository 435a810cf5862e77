/*
 * Reads a window's client area back from the X server as the colours on screen. One display
 * connection, opened by the constructor and closed with the object, serves both queries. The
 * client rectangle is placed in root coordinates, clipped to the screen and fetched as raw pixel
 * values, which then go through the default colour map in a single request.
 */
#include "screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

namespace hostile {

struct ScreenReader::Impl {
  Display* d;
  explicit Impl(const std::string& display) : d(XOpenDisplay(display.c_str())) {
    if (d == nullptr) throw std::runtime_error("cannot open display " + display);
  }
  ~Impl() { XCloseDisplay(d); }
};

ScreenReader::ScreenReader(const std::string& display) : impl_(std::make_unique<Impl>(display)) {}
// Defaulted here because unique_ptr can only delete Impl where the type is complete.
ScreenReader::~ScreenReader() = default;

bool ScreenReader::grey() const {
  const int c = DefaultVisual(impl_->d, DefaultScreen(impl_->d))->c_class;
  return c == StaticGray || c == GrayScale;
}

std::optional<xtest::Snapshot> ScreenReader::client(xtest::WindowId w) {
  Display* d = impl_->d;
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a{};
  Window child = 0;
  int x = 0;
  int y = 0;
  if (XGetWindowAttributes(d, w, &a) == 0 ||
      XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child) == 0) {
    XSync(d, False);
    return std::nullopt;
  }
  // What lies off the screen is not read: XGetImage of the root fails on it.
  const int screenW = DisplayWidth(d, DefaultScreen(d));
  const int screenH = DisplayHeight(d, DefaultScreen(d));
  const int x0 = std::max(x, 0);
  const int y0 = std::max(y, 0);
  // A window at x = -20 and 100 wide gives x0 = 0 and x1 = 80; one wholly off the screen leaves
  // nothing and ends in nullopt.
  const int x1 = std::min(x + a.width, screenW);
  const int y1 = std::min(y + a.height, screenH);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  // Read from the root, not from w, so that windows covering w are in the picture too.
  XImage* image = XGetImage(d, root, x0, y0, static_cast<unsigned>(x1 - x0),
                            static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;

  std::vector<unsigned long> raw;
  raw.reserve(static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(y1 - y0));
  std::map<unsigned long, xtest::Rgb> colours;
  for (int row = 0; row < y1 - y0; ++row) {
    for (int col = 0; col < x1 - x0; ++col) {
      raw.push_back(XGetPixel(image, col, row));
      // Keeps one entry per distinct pixel value, so the query below stays short.
      colours.emplace(raw.back(), 0);
    }
  }
  XDestroyImage(image);
  // Every class turns pixels into colours through the colour map, TrueColor included.
  std::vector<XColor> query;
  for (const auto& [pixel, unused] : colours) query.push_back(XColor{pixel, 0, 0, 0, 0, 0});
  XQueryColors(d, DefaultColormap(d, DefaultScreen(d)), query.data(), static_cast<int>(query.size()));
  for (const XColor& c : query) {
    // Channels come back as 16 bits; the high byte is kept, 0xFFFF becoming 0xFF.
    colours[c.pixel] = xtest::rgb(c.red >> 8U, c.green >> 8U, c.blue >> 8U);
  }
  std::vector<xtest::Rgb> pixels;
  pixels.reserve(raw.size());
  for (unsigned long p : raw) pixels.push_back(colours[p]);
  return xtest::Snapshot({x0, y0, x1 - x0, y1 - y0}, std::move(pixels));
}

}  // namespace hostile
