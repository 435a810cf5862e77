/*
 * Lays out and paints an error box with an icon, wrapped text and one OK button, entirely in
 * memory. One font both measures the text and draws it, so the lines drawn have the widths the
 * layout counted on. Wrapping comes first, because the box's width and height follow from the
 * resulting lines. The layout's rectangles are relative to the box's top left corner, which is
 * also the image's, and the button's rectangle is returned beside the finished image. The font
 * belongs to the FontLibrary, which must outlive any reference to it.
 */
#include "message_box.h"

#include <algorithm>
#include <cmath>

#include "paint.h"

namespace tk::drawn {

namespace {

constexpr Rgb kFace = makeRgb(240, 240, 240);
constexpr Rgb kText = makeRgb(0, 0, 0);
constexpr Rgb kButtonFace = makeRgb(225, 225, 225);
constexpr Rgb kDefaultButtonBorder = makeRgb(0, 120, 215);
constexpr Rgb kIconRed = makeRgb(212, 36, 36);
constexpr Rgb kIconMark = makeRgb(255, 255, 255);
constexpr const char* kBoxFace = "MS Sans Serif";
constexpr const char* kOk = "OK";

// A length designed at 96 pixels per inch, at density.
int scaled(int value, int density) {
  return static_cast<int>(std::lround(value * static_cast<double>(density) / 96.0));
}

// A red disc with a white diagonal cross, smoothed with 4 x 4 samples a pixel.
void drawErrorIcon(PixelImage& image, const Rect& where) {
  // The width alone sets the disc's size, so the rectangle has to be square for the icon to fill
  // it.
  const double size = where.width();
  const double radius = size / 2.0;
  const double arm = radius * 0.42;      // half the cross's extent along each axis
  const double thickness = size / 14.0;  // half the stroke width
  constexpr int kSamples = 4;
  const Rect visible = where.intersected(Rect::fromSize(0, 0, image.width, image.height));
  for (int py = visible.top - where.top; py < visible.bottom - where.top; ++py) {
    for (int px = visible.left - where.left; px < visible.right - where.left; ++px) {
      unsigned inDisc = 0;
      unsigned inMark = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Sample points sit at the centres of a 4 x 4 grid within the pixel, measured from the
          // disc's centre.
          const double x = px + (sx + 0.5) / kSamples - radius;
          const double y = py + (sy + 0.5) / kSamples - radius;
          // Skipping here also keeps the cross inside the disc: inMark can never exceed inDisc.
          if (x * x + y * y > radius * radius) continue;
          ++inDisc;
          const bool inArms = std::abs(x) <= arm + thickness && std::abs(y) <= arm + thickness;
          // |x - y| is the distance to the diagonal times the square root of 2, so the limit is
          // scaled alike and thickness stays a true half width.
          const bool onDiagonal = std::abs(x - y) <= thickness * std::sqrt(2.0) ||
                                  std::abs(x + y) <= thickness * std::sqrt(2.0);
          if (inArms && onDiagonal) ++inMark;
        }
      }
      constexpr unsigned kAll = kSamples * kSamples;
      Rgb& out = image.at(where.left + px, where.top + py);
      // Sample counts become coverage from 0 to 255, rounded: 8 of 16 gives 2048 / 16 = 128, and
      // 16 gives exactly 255. The cross goes over the red, so the order of the blends matters.
      out = blend(blend(out, kIconRed, (inDisc * 255 + kAll / 2) / kAll), kIconMark,
                  (inMark * 255 + kAll / 2) / kAll);
    }
  }
}

}  // namespace

Font& messageBoxFont(FontLibrary& fonts, int density) {
  // The minus sign asks for a character height rather than a cell height: 11 pixels at density 96,
  // 17 at 144 (16.5 rounded up).
  return fonts.open(FontRequest{kBoxFace, -scaled(11, density)}, density);
}

BoxLayout layOutMessageBox(Font& font, const std::string& text, int density, int screenWidth) {
  // Lengths that round to nothing at a tiny density stay a pixel, so the box keeps a shape.
  const int d = std::max(density, 1);
  const auto widthOf = [&](const std::string& s) { return font.width(s); };
  const int margin = scaled(12, d);
  const int iconSize = std::max(scaled(32, d), 1);
  const int textLeft = margin + iconSize + margin;

  BoxLayout layout;
  // Lines are wrapped to three quarters of the screen; without a known screen, to the width
  // of the design's.
  const int wrapScreen = screenWidth > 0 ? screenWidth : scaled(1024, d);
  // At density 96 on a screen 1024 wide this is 768 - 56 - 12 = 700 pixels. The floor of 100 keeps
  // the limit positive on very narrow screens.
  layout.lines = boxLines(text, std::max(wrapScreen * 3 / 4 - textLeft - margin, 100), widthOf);

  int textWidth = 0;
  for (const auto& line : layout.lines) textWidth = std::max(textWidth, widthOf(line));
  const int lineHeight = std::max(font.height(), 1);
  const int textHeight = lineHeight * static_cast<int>(layout.lines.size());
  const int contentHeight = std::max(iconSize, textHeight);

  const int buttonWidth = std::max(scaled(75, d), widthOf(kOk) + scaled(16, d));
  const int buttonHeight = std::max(scaled(23, d), lineHeight + scaled(8, d));
  // The widest of the text row, the button with its margins and a minimum. At density 96, text 300
  // wide gives 56 + 300 + 12 = 368, while text 20 wide gets the minimum of 160. The screen's width
  // then caps the result, even if a long line no longer fits.
  int width = std::max({textLeft + textWidth + margin, buttonWidth + 2 * margin, scaled(160, d)});
  if (screenWidth > 0) width = std::min(width, screenWidth);
  const int buttonTop = margin + contentHeight + margin;

  layout.size = Size{width, buttonTop + buttonHeight + margin};
  // The shorter of icon and text is centred against the taller. With one 13-pixel line beside a
  // 32-pixel icon, the text starts at 12 + 19 / 2 = 21.
  layout.icon = Rect::fromSize(margin, margin + (contentHeight - iconSize) / 2, iconSize, iconSize);
  layout.text = Point{textLeft, margin + (contentHeight - textHeight) / 2};
  layout.lineHeight = lineHeight;
  layout.button = Rect::fromSize((width - buttonWidth) / 2, buttonTop, buttonWidth, buttonHeight);
  return layout;
}

BoxFace drawMessageBox(FontLibrary& fonts, const BoxRequest& box, int density, int screenWidth) {
  Font& font = messageBoxFont(fonts, density);
  const BoxLayout layout = layOutMessageBox(font, box.text, density, screenWidth);
  BoxFace face;
  face.image = PixelImage{layout.size.width, layout.size.height,
                          std::vector<Rgb>(static_cast<std::size_t>(layout.size.width) *
                                               static_cast<std::size_t>(layout.size.height),
                                           kFace)};
  face.button = layout.button;
  PixelImage& image = face.image;
  drawErrorIcon(image, layout.icon);
  // The text stays off the icon and the button, however long its lines are.
  const Rect textArea{layout.icon.right, 0, image.width, layout.button.top};
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    font.draw(image, Point{layout.text.x, layout.text.y + static_cast<int>(i) * layout.lineHeight},
              layout.lines[i], kText, textArea);
  }
  // The face must be filled before the border and caption, which it would otherwise cover.
  fill(image, layout.button, kButtonFace);
  frame(image, layout.button, kDefaultButtonBorder);
  font.draw(image,
            Point{layout.button.left + (layout.button.width() - font.width(kOk)) / 2,
                  layout.button.top + (layout.button.height() - layout.lineHeight) / 2},
            kOk, kText, layout.button);
  return face;
}

// Splits at line feeds, then wraps at blanks. Blank lines at the end are dropped but those in
// between stay, so empty text yields no lines at all.
std::vector<std::string> boxLines(const std::string& text, int maxWidth,
                                  const std::function<int(const std::string&)>& widthOf) {
  std::vector<std::string> raw;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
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
    // The end position itself is included, so a final blank yields one last empty word; substr
    // accepts that position.
    while (pos <= line.size()) {
      auto blank = line.find(' ', pos);
      if (blank == std::string::npos) blank = line.size();
      const std::string word = line.substr(pos, blank - pos);
      const std::string joined = current.empty() ? word : current + " " + word;
      // A word too wide by itself still gets a line, unbroken, since an empty current never forces
      // a break. At 10 pixels a character and a limit of 100, "alpha beta gamma" becomes "alpha
      // beta" and "gamma".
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

}  // namespace tk::drawn
