#include "message_box.h"

#include "xlib.h"

#include <algorithm>
#include <cmath>

#include "toolkit/posix/event_sources.h"
#include "frame_extents.h"
#include "properties.h"
#include "startup_notification.h"
#include "top_level.h"

namespace tk::x11 {

namespace {

constexpr Rgb kFace = makeRgb(240, 240, 240);
constexpr Rgb kText = makeRgb(0, 0, 0);
constexpr Rgb kButtonFace = makeRgb(225, 225, 225);
constexpr Rgb kDefaultButtonBorder = makeRgb(0, 120, 215);
constexpr Rgb kIconRed = makeRgb(212, 36, 36);
constexpr Rgb kIconMark = makeRgb(255, 255, 255);
constexpr const char* kBoxFace = "MS Sans Serif";
constexpr const char* kOk = "OK";

constexpr long kBoxEvents = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                            StructureNotifyMask | PropertyChangeMask;

Rgb mix(Rgb under, Rgb over, double alpha) {
  auto ch = [&](unsigned a, unsigned b) {
    return static_cast<unsigned>(std::lround(a + (static_cast<double>(b) - a) * alpha));
  };
  return makeRgb(ch(redOf(under), redOf(over)), ch(greenOf(under), greenOf(over)),
                 ch(blueOf(under), blueOf(over)));
}

void fill(PixelImage& image, const Rect& r, Rgb color) {
  const Rect clipped = r.intersected(Rect::fromSize(0, 0, image.width, image.height));
  for (int y = clipped.top; y < clipped.bottom; ++y) {
    for (int x = clipped.left; x < clipped.right; ++x) image.at(x, y) = color;
  }
}

void frame(PixelImage& image, const Rect& r, Rgb color) {
  fill(image, Rect{r.left, r.top, r.right, r.top + 1}, color);
  fill(image, Rect{r.left, r.bottom - 1, r.right, r.bottom}, color);
  fill(image, Rect{r.left, r.top, r.left + 1, r.bottom}, color);
  fill(image, Rect{r.right - 1, r.top, r.right, r.bottom}, color);
}

// A red disc with a white diagonal cross, smoothed with 4 x 4 samples a pixel.
void drawErrorIcon(PixelImage& image, const Rect& where) {
  const double size = where.width();
  const double radius = size / 2.0;
  const double arm = radius * 0.42;       // half the cross's extent along each axis
  const double thickness = size / 14.0;   // half the stroke width
  constexpr int kSamples = 4;
  for (int py = 0; py < where.height(); ++py) {
    for (int px = 0; px < where.width(); ++px) {
      int inDisc = 0;
      int inMark = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = px + (sx + 0.5) / kSamples - radius;
          const double y = py + (sy + 0.5) / kSamples - radius;
          if (x * x + y * y > radius * radius) continue;
          ++inDisc;
          const bool inArms = std::abs(x) <= arm + thickness && std::abs(y) <= arm + thickness;
          const bool onDiagonal = std::abs(x - y) <= thickness * std::sqrt(2.0) ||
                                  std::abs(x + y) <= thickness * std::sqrt(2.0);
          if (inArms && onDiagonal) ++inMark;
        }
      }
      constexpr double kAll = kSamples * kSamples;
      Rgb& out = image.at(where.left + px, where.top + py);
      out = mix(mix(out, kIconRed, inDisc / kAll), kIconMark, inMark / kAll);
    }
  }
}

int scaled(int value, int density) {
  return static_cast<int>(std::lround(value * static_cast<double>(density) / 96.0));
}

struct Layout {
  Size size;
  Rect icon;
  Point text;  // top-left of the first line
  int lineHeight = 0;
  Rect button;
};

class BoxWindow {
 public:
  BoxWindow(const Connection& c, FontCache& fonts, PixelUploader& uploader, const BoxSpec& box,
            const BoxContext& context);
  ~BoxWindow();
  BoxWindow(const BoxWindow&) = delete;
  BoxWindow& operator=(const BoxWindow&) = delete;

  void run();

 private:
  void layOut(const BoxSpec& box);
  void render(PixelUploader& uploader);
  void place();
  void handle(const XEvent& e);
  [[nodiscard]] Point centre() const;

  const Connection& c_;
  const BoxContext& context_;
  XftFont* font_;
  std::vector<std::string> lines_;
  Layout layout_;
  Window window_ = 0;
  Pixmap pixmap_ = 0;
  bool armed_ = false;
  bool done_ = false;
};

BoxWindow::BoxWindow(const Connection& c, FontCache& fonts, PixelUploader& uploader,
                     const BoxSpec& box, const BoxContext& context)
    : c_(c),
      context_(context),
      font_(fonts.open(FontSpec{kBoxFace, -scaled(11, context.density)}, context.density)) {
  layOut(box);
  window_ = createTopLevel(c, Rect::fromSize(0, 0, layout_.size.width, layout_.size.height),
                           kBoxEvents);
  render(uploader);

  setNames(c, window_, box.title, box.title);
  setClientIdentity(c, window_, context.leader);
  setWmHints(c, window_, WmHints{context.leader, 0, false});
  const Atom type = c.atoms().netWmWindowTypeDialog;
  setAtoms(c, window_, c.atoms().netWmWindowType, std::span(&type, 1));
  const Atom modal = c.atoms().netWmStateModal;
  setAtoms(c, window_, c.atoms().netWmState, std::span(&modal, 1));
  if (context.owner != 0) XSetTransientForHint(c.display(), window_, context.owner);
  place();

  tagStartupWindow(c, window_);
  XMapRaised(c.display(), window_);
  completeStartup(c, window_);
}

BoxWindow::~BoxWindow() {
  if (window_ != 0) XDestroyWindow(c_.display(), window_);
  if (pixmap_ != 0) XFreePixmap(c_.display(), pixmap_);
  XFlush(c_.display());
}

void BoxWindow::layOut(const BoxSpec& box) {
  const int d = context_.density;
  auto widthOf = [&](const std::string& s) {
    XGlyphInfo extents{};
    XftTextExtentsUtf8(c_.display(), font_, reinterpret_cast<const FcChar8*>(s.data()),
                       static_cast<int>(s.size()), &extents);
    return static_cast<int>(extents.xOff);
  };
  const int margin = scaled(12, d);
  const int iconSize = scaled(32, d);
  const int textLeft = margin + iconSize + margin;
  const int screenWidth = DisplayWidth(c_.display(), c_.screen());
  lines_ = boxLines(box.text, std::max(screenWidth * 3 / 4 - textLeft - margin, 100), widthOf);

  int textWidth = 0;
  for (const auto& line : lines_) textWidth = std::max(textWidth, widthOf(line));
  const int lineHeight = FontCache::height(font_);
  const int textHeight = lineHeight * static_cast<int>(lines_.size());
  const int contentHeight = std::max(iconSize, textHeight);

  const int buttonWidth = std::max(scaled(75, d), widthOf(kOk) + scaled(16, d));
  const int buttonHeight = std::max(scaled(23, d), lineHeight + scaled(8, d));
  const int width =
      std::max({textLeft + textWidth + margin, buttonWidth + 2 * margin, scaled(160, d)});
  const int buttonTop = margin + contentHeight + margin;

  layout_.size = Size{std::min(width, screenWidth), buttonTop + buttonHeight + margin};
  layout_.icon = Rect::fromSize(margin, margin + (contentHeight - iconSize) / 2, iconSize,
                                iconSize);
  layout_.text = Point{textLeft, margin + (contentHeight - textHeight) / 2};
  layout_.lineHeight = lineHeight;
  layout_.button = Rect::fromSize((layout_.size.width - buttonWidth) / 2, buttonTop,
                                  buttonWidth, buttonHeight);
}

// Everything but the text is drawn in memory; Xft adds the text to the pixmap, which then
// serves every Expose.
void BoxWindow::render(PixelUploader& uploader) {
  PixelImage image{layout_.size.width, layout_.size.height,
                   std::vector<Rgb>(static_cast<std::size_t>(layout_.size.width) *
                                        static_cast<std::size_t>(layout_.size.height),
                                    kFace)};
  drawErrorIcon(image, layout_.icon);
  fill(image, layout_.button, kButtonFace);
  frame(image, layout_.button, kDefaultButtonBorder);
  pixmap_ = uploader.makePixmap(image);

  Display* d = c_.display();
  Colormap colormap = DefaultColormap(d, c_.screen());
  XftDraw* draw = XftDrawCreate(d, pixmap_, c_.visual(), colormap);
  XRenderColor value{static_cast<unsigned short>(redOf(kText) * 257),
                     static_cast<unsigned short>(greenOf(kText) * 257),
                     static_cast<unsigned short>(blueOf(kText) * 257), 0xffff};
  XftColor color{};
  XftColorAllocValue(d, c_.visual(), colormap, &value, &color);
  auto text = [&](const std::string& s, int x, int top) {
    XftDrawStringUtf8(draw, &color, font_, x, top + font_->ascent,
                      reinterpret_cast<const FcChar8*>(s.data()), static_cast<int>(s.size()));
  };
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    text(lines_[i], layout_.text.x, layout_.text.y + static_cast<int>(i) * layout_.lineHeight);
  }
  XGlyphInfo ok{};
  XftTextExtentsUtf8(d, font_, reinterpret_cast<const FcChar8*>(kOk), 2, &ok);
  text(kOk, layout_.button.left + (layout_.button.width() - ok.xOff) / 2,
       layout_.button.top + (layout_.button.height() - layout_.lineHeight) / 2);
  XftColorFree(d, c_.visual(), colormap, &color);
  XftDrawDestroy(draw);
}

Point BoxWindow::centre() const {
  Display* d = c_.display();
  if (context_.owner != 0) {
    ErrorTrap trap(d);
    XWindowAttributes owner{};
    int x = 0;
    int y = 0;
    Window child = 0;
    const bool known = XGetWindowAttributes(d, context_.owner, &owner) != 0 &&
                       XTranslateCoordinates(d, context_.owner, c_.root(), 0, 0, &x, &y,
                                             &child) != 0;
    if (!trap.failed() && known && owner.map_state == IsViewable) {
      return Point{x + owner.width / 2, y + owner.height / 2};
    }
  }
  return Point{DisplayWidth(d, c_.screen()) / 2, DisplayHeight(d, c_.screen()) / 2};
}

// Centred on the owner (or the screen), frame included, and kept on the screen.
void BoxWindow::place() {
  const Size client = layout_.size;
  setPlacementHints(c_, window_, Point{}, client, true);
  const FrameExtents frameSize =
      requestFrameExtents(c_, window_, std::chrono::milliseconds(200));
  const Size outer{client.width + frameSize.left + frameSize.right,
                   client.height + frameSize.top + frameSize.bottom};
  const Point middle = centre();
  const int screenWidth = DisplayWidth(c_.display(), c_.screen());
  const int screenHeight = DisplayHeight(c_.display(), c_.screen());
  const Point corner{std::clamp(middle.x - outer.width / 2, 0, std::max(screenWidth - outer.width, 0)),
                     std::clamp(middle.y - outer.height / 2, 0,
                                std::max(screenHeight - outer.height, 0))};
  setPlacementHints(c_, window_, corner, client, true);
  XMoveWindow(c_.display(), window_, corner.x, corner.y);
}

void BoxWindow::handle(const XEvent& e) {
  switch (e.type) {
    case kExposeEvent:
      XCopyArea(c_.display(), pixmap_, window_, DefaultGC(c_.display(), c_.screen()),
                e.xexpose.x, e.xexpose.y, static_cast<unsigned>(e.xexpose.width),
                static_cast<unsigned>(e.xexpose.height), e.xexpose.x, e.xexpose.y);
      break;
    case MapNotify: {
      // Without a WM nobody else gives the box the keyboard; with one it is harmless.
      ErrorTrap trap(c_.display());
      XSetInputFocus(c_.display(), window_, RevertToParent, CurrentTime);
      trap.failed();
      break;
    }
    case KeyPress: {
      const KeySym key = XLookupKeysym(const_cast<XKeyEvent*>(&e.xkey), 0);
      if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space) {
        done_ = true;
      }
      break;
    }
    case ButtonPress:
      if (e.xbutton.button == Button1) {
        armed_ = layout_.button.contains(Point{e.xbutton.x, e.xbutton.y});
      }
      break;
    case ButtonRelease:
      if (e.xbutton.button == Button1) {
        if (armed_ && layout_.button.contains(Point{e.xbutton.x, e.xbutton.y})) done_ = true;
        armed_ = false;
      }
      break;
    case ClientMessage:
      if (isPing(c_, e)) {
        answerPing(c_, e);
      } else if (e.xclient.message_type == c_.atoms().wmProtocols &&
                 static_cast<Atom>(e.xclient.data.l[0]) == c_.atoms().wmDeleteWindow) {
        done_ = true;
      }
      break;
    default:
      break;
  }
}

void BoxWindow::run() {
  Display* d = c_.display();
  while (!done_) {
    // Stop at the dismissing event: what follows it is the main loop's again.
    while (!done_ && XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.xany.window == window_) {
        handle(e);
      } else if (context_.otherEvent) {
        context_.otherEvent(e);
      }
    }
    if (done_) break;
    std::vector<pollfd> fds{pollfd{c_.fd(), POLLIN, 0}};
    if (context_.quitFd >= 0) fds.push_back(pollfd{context_.quitFd, POLLIN, 0});
    if (!posix::waitForInput(fds)) connectionLost();
    // A termination signal stays pending for the main loop, which then quits.
    if (fds.size() > 1 && (fds[1].revents & POLLIN) != 0) break;
  }
}

}  // namespace

std::vector<std::string> boxLines(const std::string& text, int maxWidth,
                                  const std::function<int(const std::string&)>& widthOf) {
  std::vector<std::string> raw;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    raw.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  while (!raw.empty() && raw.back().empty()) raw.pop_back();

  std::vector<std::string> lines;
  for (const auto& line : raw) {
    if (widthOf(line) <= maxWidth) {
      lines.push_back(line);
      continue;
    }
    std::string current;
    std::string::size_type pos = 0;
    while (pos <= line.size()) {
      auto blank = line.find(' ', pos);
      if (blank == std::string::npos) blank = line.size();
      const std::string word = line.substr(pos, blank - pos);
      const std::string joined = current.empty() ? word : current + " " + word;
      if (!current.empty() && widthOf(joined) > maxWidth) {
        lines.push_back(current);
        current = word;
      } else {
        current = joined;
      }
      pos = blank + 1;
    }
    lines.push_back(current);
  }
  return lines;
}

void runMessageBox(const Connection& c, FontCache& fonts, PixelUploader& uploader,
                   const BoxSpec& box, const BoxContext& context) {
  BoxWindow window(c, fonts, uploader, box, context);
  window.run();
}

}  // namespace tk::x11
