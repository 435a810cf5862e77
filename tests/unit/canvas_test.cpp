/*
 * Checks filling, opaque drawing and keyed drawing on a canvas by reading its pixels back. The
 * tests paint over a known background, then compare with literal colours or with a reference image
 * computed for each destination pixel, so that clipping is worked out a second way. Keyed drawing
 * is tried at three colour resolutions, because what counts as the key depends on what the display
 * can tell apart. The last test replays one paint on a whole canvas and on bands over borrowed
 * memory, and wants the same pixels from both.
 */
#include "toolkit/canvas.h"

#include <gtest/gtest.h>

#include <vector>

#include "pictures/disc.h"

namespace {

constexpr tk::Rgb kFace = tk::makeRgb(240, 240, 240);
constexpr tk::Rgb kWhite = tk::makeRgb(255, 255, 255);
const tk::ColorResolution kTrueColour{};
// Red and blue keep their top 5 bits and green its top 6: a red of 248 or 255 becomes 31, while
// 247 becomes 30.
const tk::ColorResolution k565{5, 6, 5};
// A display that draws from a colour map: every channel at 248 or above lands in the top
// cell of its own, so white and the near whites share one cell.
const tk::ColorResolution kMapped = [] {
  // The case with a red of 247 further down relies on that entry, which is not set here, differing
  // from 4.
  auto cells = std::make_shared<tk::ColorCells>();
  for (unsigned v = 248; v < 256; ++v) {
    cells->red[v] = 4;
    cells->green[v] = 2;
    cells->blue[v] = 1;
  }
  return tk::ColorResolution(std::move(cells));
}();

tk::Canvas filledCanvas(tk::Size size, tk::Rgb colour) {
  tk::Canvas canvas(size);
  // A Rect holds left, top, right and bottom; width and height can stand in for the last two
  // because the corner is at 0, 0.
  canvas.fillRect(tk::Rect{0, 0, size.width, size.height}, colour);
  return canvas;
}

// Every pixel different, none of them black or the face colour.
tk::PixelImage gradient(int w, int h) {
  tk::PixelImage image{w, h, {}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Rows are appended from the top, so pixel x, y lands at y * w + x. In gradient(7, 5) the
      // pixel at 3, 2 is (13, 12, 77) and no other pixel equals it. Colours stay distinct as long
      // as 10 + x and 10 + y fit in 8 bits.
      image.pixels.push_back(tk::makeRgb(static_cast<unsigned>(10 + x), static_cast<unsigned>(10 + y), 77));
    }
  }
  return image;
}

// What a canvas filled with `background` should hold after src was drawn at `at` within
// clip: worked out pixel by pixel from the canvas's side.
tk::PixelImage expected(tk::Size size, tk::Rgb background, tk::Point at, const tk::PixelImage& src,
                        const tk::Rect& clip, const tk::Rgb* key) {
  tk::PixelImage out{size.width, size.height,
                     std::vector<tk::Rgb>(static_cast<std::size_t>(size.width * size.height), background)};
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // Plain int is wide enough for the extreme offsets tested: at.x = -2000000000 with x = 19
      // gives 2000000019, and at.x = 2147483000 with x = 0 gives -2147483000. Both then fall
      // outside the picture.
      const int sx = x - at.x;
      const int sy = y - at.y;
      if (!clip.contains({x, y}) || sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) continue;
      // The key is matched exactly here, so this reference suits drawing at full colour
      // resolution, not at 5-6-5 or through a colour map.
      if (key != nullptr && src.at(sx, sy) == *key) continue;
      out.at(x, y) = src.at(sx, sy);
    }
  }
  return out;
}

TEST(Canvas, DrawsAKeyedPictureOverTheBackground) {
  const tk::PixelImage picture = pictures::normalPicture();
  tk::Canvas canvas = filledCanvas({105, 105}, kFace);
  const tk::Rgb key = picture.at(0, picture.height - 1);
  // The checks below take the corners to be keyed out, which holds only for a white key, so a
  // different one ends the test here.
  ASSERT_EQ(key, kWhite);
  canvas.drawTransparent({0, 0}, picture, key, kTrueColour, tk::Rect{0, 0, 105, 105});

  const tk::PixelImage& out = canvas.image();
  // The picture spans 0 to 102 both ways. Its corners hold the key and must let the face colour
  // through; columns and rows 103 and 104 lie past it and must stay untouched.
  for (tk::Point corner : {tk::Point{0, 0}, {102, 0}, {0, 102}, {102, 102}}) {
    EXPECT_EQ(out.at(corner.x, corner.y), kFace) << corner.x << ", " << corner.y;
  }
  for (int i = 0; i < 105; ++i) {
    EXPECT_EQ(out.at(103, i), kFace);
    EXPECT_EQ(out.at(104, i), kFace);
    EXPECT_EQ(out.at(i, 103), kFace);
    EXPECT_EQ(out.at(i, 104), kFace);
  }
  // The outline is drawn at full darkness, with nothing pale around it.
  EXPECT_EQ(out.at(1, 51), tk::makeRgb(102, 0, 0));
  EXPECT_EQ(out.at(51, 1), tk::makeRgb(102, 0, 0));
  EXPECT_EQ(out.at(0, 51), kFace);
  EXPECT_EQ(out.at(51, 51), tk::makeRgb(255, 0, 0));
  EXPECT_EQ(out, expected({105, 105}, kFace, {0, 0}, picture, tk::Rect{0, 0, 105, 105}, &key));
}

TEST(Canvas, KeysOnAnyColourWhereverItAppears) {
  // The bottom-left pixel is teal, and so are two pixels elsewhere; white is ordinary here.
  tk::PixelImage picture = gradient(6, 4);
  const tk::Rgb teal = tk::makeRgb(0, 128, 128);
  picture.at(0, 3) = teal;
  picture.at(4, 0) = teal;
  picture.at(2, 2) = teal;
  picture.at(5, 3) = kWhite;
  tk::Canvas canvas = filledCanvas({8, 6}, kFace);
  canvas.drawTransparent({1, 1}, picture, picture.at(0, picture.height - 1), kTrueColour, tk::Rect{0, 0, 8, 6});
  // Drawing at 1, 1 moves each pixel by one both ways: the teal ones at (0, 3), (4, 0) and (2, 2)
  // would land here and in the next two lines, and the white one from (5, 3) lands at (6, 4).
  EXPECT_EQ(canvas.image().at(1, 4), kFace);
  EXPECT_EQ(canvas.image().at(5, 1), kFace);
  EXPECT_EQ(canvas.image().at(3, 3), kFace);
  EXPECT_EQ(canvas.image().at(6, 4), kWhite);
  EXPECT_EQ(canvas.image().at(2, 1), picture.at(1, 0));
}

TEST(Canvas, ClipsAtEveryEdge) {
  const tk::Size size{20, 15};
  const tk::PixelImage src = gradient(7, 5);
  const tk::Rgb key = src.at(3, 2);  // one keyed pixel in the middle
  const tk::Rect whole{0, 0, 20, 15};
  struct Case { tk::Point at; tk::Rect clip; };
  // The picture is 7 by 5. At -6, -4 just its last pixel shows, at canvas 0, 0; at -7, 0 or 0, -5
  // or 20, 15 it lies exactly outside. The clips that follow are smaller than the canvas, reach
  // beyond it, have no width (8 to 8), miss it altogether or are inverted (9 to 2). The last two
  // offsets would overflow an int if an edge were found by careless addition or subtraction.
  const Case cases[] = {
      {{4, 3}, whole},                  {{-3, 2}, whole},            {{2, -4}, whole},
      {{-6, -4}, whole},                {{16, 5}, whole},            {{5, 12}, whole},
      {{17, 13}, whole},                {{-7, 0}, whole},            {{20, 15}, whole},
      {{0, -5}, whole},                 {{4, 3}, {6, 4, 9, 7}},      {{4, 3}, {-5, -5, 5, 4}},
      {{-2, -1}, {0, 0, 3, 2}},         {{15, 11}, {17, 12, 40, 40}}, {{4, 3}, {8, 6, 8, 9}},
      {{4, 3}, {30, 30, 40, 40}},       {{4, 3}, {9, 4, 2, 8}},      {{-2000000000, 3}, whole},
      {{2147483000, 2147483000}, whole},
  };
  for (const auto& c : cases) {
    tk::Canvas opaque = filledCanvas(size, kFace);
    opaque.drawImage(c.at, src, c.clip);
    EXPECT_EQ(opaque.image(), expected(size, kFace, c.at, src, c.clip, nullptr))
        << "opaque at " << c.at.x << ", " << c.at.y;
    tk::Canvas keyed = filledCanvas(size, kFace);
    keyed.drawTransparent(c.at, src, key, kTrueColour, c.clip);
    EXPECT_EQ(keyed.image(), expected(size, kFace, c.at, src, c.clip, &key))
        << "keyed at " << c.at.x << ", " << c.at.y;
  }
}

TEST(Canvas, LeavesColoursTheDisplayCannotTellFromTheKeyUndrawn) {
  struct Case { tk::Rgb colour; tk::ColorResolution res; bool drawn; };
  // The key is white, which 5-6-5 turns into 31, 63, 31. (248, 252, 248) gives the same three
  // numbers and is left out; lowering one channel by one, as in 247, 251 or 247, drops it to 30,
  // 62 or 30 and the pixel is drawn.
  const Case cases[] = {
      {tk::makeRgb(255, 255, 255), kTrueColour, false}, {tk::makeRgb(254, 255, 255), kTrueColour, true},
      {tk::makeRgb(248, 252, 248), kTrueColour, true},  {tk::makeRgb(255, 255, 255), k565, false},
      {tk::makeRgb(248, 252, 248), k565, false},        {tk::makeRgb(247, 252, 248), k565, true},
      {tk::makeRgb(248, 251, 248), k565, true},         {tk::makeRgb(248, 252, 247), k565, true},
      {tk::makeRgb(250, 254, 249), k565, false},
      {tk::makeRgb(255, 255, 255), kMapped, false},     {tk::makeRgb(248, 250, 252), kMapped, false},
      {tk::makeRgb(247, 255, 255), kMapped, true},      {tk::makeRgb(255, 255, 0), kMapped, true},
  };
  for (const auto& c : cases) {
    tk::Canvas canvas = filledCanvas({3, 1}, kFace);
    // The colour under test sits between a pixel that is drawn in every case and the key itself,
    // so a skipped pixel must not disturb its neighbours.
    const tk::PixelImage src{3, 1, {tk::makeRgb(1, 2, 3), c.colour, kWhite}};
    canvas.drawTransparent({0, 0}, src, kWhite, c.res, tk::Rect{0, 0, 3, 1});
    EXPECT_EQ(canvas.image().at(0, 0), tk::makeRgb(1, 2, 3));
    // A drawn pixel keeps its full colour: the resolution decides whether it matches the key and
    // does not round what is stored.
    EXPECT_EQ(canvas.image().at(1, 0), c.drawn ? c.colour : kFace) << std::hex << c.colour;
    EXPECT_EQ(canvas.image().at(2, 0), kFace);
  }
}

TEST(Canvas, FillsOnlyInsideItsBounds) {
  tk::Canvas canvas = filledCanvas({6, 4}, kFace);
  // Of this rectangle, columns 0 and 1 of row 0 are on the canvas; of the next, columns 4 and 5 of
  // rows 2 and 3.
  canvas.fillRect({-3, -2, 2, 1}, kWhite);
  canvas.fillRect({4, 2, 99, 99}, kWhite);
  canvas.fillRect({3, 3, 1, 4}, 0);  // inverted: nothing
  const char* rows[] = {"WW....", "......", "....WW", "....WW"};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(canvas.image().at(x, y), rows[y][x] == 'W' ? kWhite : kFace) << x << ", " << y;
    }
  }
}

// A paint goes out in bands; whichever band a pixel falls in, it must come out as it would
// on one canvas of the whole window. The band's memory starts out holding anything.
TEST(Canvas, ABandHoldsExactlyItsPartOfTheWholePicture) {
  const tk::Size size{20, 15};
  const tk::PixelImage src = gradient(7, 5);
  const tk::Rgb key = src.at(3, 2);
  // Coordinates are those of the whole window, whichever canvas is passed; a band has to shift
  // them to its own corner.
  const auto paint = [&](tk::Canvas& canvas) {
    // This fill covers the whole window, so nothing of a band's initial memory may survive it.
    canvas.fillRect({0, 0, 20, 15}, kFace);
    canvas.fillRect({2, 9, 18, 11}, kWhite);
    canvas.drawTransparent({4, 3}, src, key, kTrueColour, {0, 0, 20, 15});
    // Unclipped, the picture would cover columns 12 to 18 and rows 8 to 12; the clip takes off
    // column 12 and row 12. It also overlaps the white bar, so the order of the calls shows in the
    // result.
    canvas.drawImage({12, 8}, src, {13, 0, 20, 12});
  };
  tk::Canvas whole(size);
  paint(whole);
  // The bands include the whole window, single rows and columns at its edges, a single pixel, and
  // strips that cut through the pictures.
  const tk::Rect bands[] = {
      {0, 0, 20, 15}, {0, 0, 20, 1}, {0, 14, 20, 15}, {0, 4, 20, 9},  {5, 3, 6, 8},
      {3, 2, 11, 8},  {11, 7, 20, 15}, {19, 0, 20, 15}, {4, 3, 5, 4},
  };
  for (const tk::Rect& area : bands) {
    // The starting value is no colour the paint uses, so a pixel left unpainted counts as wrong.
    std::vector<tk::Rgb> memory(static_cast<std::size_t>(area.width() * area.height()), 0x123456);
    tk::Canvas band(tk::PixelBand{area, memory.data()});
    EXPECT_EQ(band.area(), area);
    paint(band);
    int wrong = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        // Band memory is packed by rows of the band's own width: in the band 3, 2 to 11, 8, window
        // pixel 4, 3 is at 1 * 8 + 1 = 9.
        const tk::Rgb got = memory[static_cast<std::size_t>((y - area.top) * area.width() + (x - area.left))];
        if (got != whole.image().at(x, y)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "band " << area.left << "," << area.top << " to " << area.right << ","
                        << area.bottom;
  }
}

}  // namespace
