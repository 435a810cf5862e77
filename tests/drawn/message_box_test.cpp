// The message box's face: its lines, its size from the text's advances and the density,
// its bound by the screen, and a picture with the icon, the text and the button in place.
#include "toolkit/drawn/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tk::drawn::BoxLayout;
using tk::drawn::FontLibrary;

constexpr const char* kStartupText =
    "Exception EReadError in module hover at 00012345.\r\n"
    "Error reading Timer1.OnTimer: Not enough timers available.\r\n";

TEST(BoxLines, SplitAtLineBreaksAndWrapAtBlanks) {
  // One unit a character, lines at most 10 wide.
  const auto width = [](const std::string& s) { return static_cast<int>(s.size()); };
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"one\r\ntwo\nthree\r\n", {"one", "two", "three"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"alpha beta gamma", {"alpha beta", "gamma"}},
      {"unbreakable-word x", {"unbreakable-word", "x"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(tk::drawn::boxLines(c.text, 10, width), c.lines) << c.text;
}

// The sizes the box had when Xft measured its text: the longer line's advance (290 pixels
// at 96 pixels per inch) plus the icon and the margins.
TEST(BoxLayout, IsSizedByTheTextAndTheDensity) {
  FontLibrary fonts([] { return "test"; });
  struct Case {
    int density;
    tk::Size size;
    tk::Rect button;
  };
  const Case cases[] = {
      {96, {358, 91}, tk::Rect::fromSize(141, 56, 75, 23)},
      {144, {550, 137}, tk::Rect::fromSize(218, 84, 113, 35)},
      // Twice the 96-ppi button, as at a Wayland scale of 2: the backends draw the same face
      // at the same density.
      {192, {712, 182}, tk::Rect::fromSize(281, 112, 150, 46)},
  };
  for (const Case& c : cases) {
    const BoxLayout layout = tk::drawn::layOutMessageBox(
        tk::drawn::messageBoxFont(fonts, c.density), kStartupText, c.density, 1280);
    EXPECT_EQ(layout.size, c.size) << c.density;
    EXPECT_EQ(layout.button, c.button) << c.density;
    EXPECT_EQ(layout.lines.size(), 2U);
  }
}

TEST(BoxLayout, StaysWithinTheScreen) {
  FontLibrary fonts([] { return "test"; });
  tk::drawn::Font& font = tk::drawn::messageBoxFont(fonts, 96);
  std::string words;
  for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
  const std::string unbreakable(300, 'W');
  // A word wider than the screen makes the box as wide as the screen, no wider.
  const BoxLayout wide = tk::drawn::layOutMessageBox(font, unbreakable, 96, 400);
  EXPECT_EQ(wide.size.width, 400);
  EXPECT_GE(wide.button.left, 0);
  EXPECT_LE(wide.button.right, 400);
  // Words are wrapped to three quarters of the screen.
  const BoxLayout wrapped = tk::drawn::layOutMessageBox(font, words, 96, 400);
  EXPECT_GT(wrapped.lines.size(), 3U);
  EXPECT_LE(wrapped.size.width, 300);
  for (const auto& line : wrapped.lines) {
    EXPECT_LE(wrapped.text.x + font.width(line), 300) << line;
  }
  EXPECT_GE(wrapped.button.top, wrapped.text.y + wrapped.lineHeight * int(wrapped.lines.size()));
}

TEST(BoxFace, ShowsTheIconTheTextAndTheButton) {
  FontLibrary fonts([] { return "test"; });
  tk::BoxRequest box;
  box.title = "Application Error";
  box.text = kStartupText;
  const tk::drawn::BoxFace face = tk::drawn::drawMessageBox(fonts, box, 96, 1280);
  const BoxLayout layout =
      tk::drawn::layOutMessageBox(tk::drawn::messageBoxFont(fonts, 96), box.text, 96, 1280);
  ASSERT_EQ(face.image.width, layout.size.width);
  ASSERT_EQ(face.image.height, layout.size.height);
  EXPECT_EQ(face.button, layout.button);

  const tk::PixelImage& image = face.image;
  const tk::Rgb background = image.at(0, 0);
  const auto count = [&](const tk::Rect& area, auto&& is) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) n += is(image.at(x, y)) ? 1 : 0;
    }
    return n;
  };
  const auto dark = [](tk::Rgb c) { return tk::redOf(c) < 100 && tk::greenOf(c) < 100; };
  const auto red = [](tk::Rgb c) { return tk::redOf(c) > 150 && tk::greenOf(c) < 80; };

  // The icon: a red disc with a white mark, filling most of its square.
  EXPECT_GT(count(layout.icon, red), layout.icon.width() * layout.icon.height() / 2);
  // Each line is inked, the text nowhere else but in the button.
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const int top = layout.text.y + static_cast<int>(i) * layout.lineHeight;
    EXPECT_GT(count(tk::Rect{layout.text.x, top, image.width, top + layout.lineHeight}, dark), 100)
        << "line " << i;
  }
  const int lines = layout.text.y + static_cast<int>(layout.lines.size()) * layout.lineHeight;
  EXPECT_EQ(count(tk::Rect{layout.icon.right, lines, image.width, layout.button.top}, dark), 0);
  // The button: its border, "OK" inside it, and nothing of the text below it.
  const tk::Rect& b = face.button;
  EXPECT_EQ(image.at(b.left, b.top), tk::makeRgb(0, 120, 215));
  EXPECT_EQ(image.at(b.right - 1, b.bottom - 1), tk::makeRgb(0, 120, 215));
  EXPECT_GT(count(b, dark), 20) << "no OK";
  EXPECT_EQ(count(tk::Rect{0, b.bottom, image.width, image.height},
                  [&](tk::Rgb c) { return c != background; }),
            0);
}

}  // namespace
