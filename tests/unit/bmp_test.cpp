/*
 * Tests the reading and writing of BMP files on one small image. Valid files are either written by
 * writeBmp24 or assembled byte by byte, and must read back as the same pixels. Malformed ones
 * start as a valid file that is then spoilt at fixed header offsets, and must be refused with a
 * message naming the right fault.
 */
#include "toolkit/bmp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/seam/errors.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores v lowest byte first, as BMP headers do: 0x80000000 becomes 00 00 00 80. It overwrites in
// place, so b must already reach at + 4 bytes.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// 5 x 3 with every pixel different: 15 bytes of pixels a row, so each row has a pad byte.
tk::PixelImage sample() {
  // Each channel stays within a byte: the last pixel, i = 14, is (140, 157, 43).
  tk::PixelImage image{5, 3, {}};
  for (unsigned i = 0; i < 15; ++i) image.pixels.push_back(tk::makeRgb(10 * i, 255 - 7 * i, 3 * i + 1));
  return image;
}

TEST(Bmp, RoundTripsAnImageWithPaddedRows) {
  const tk::PixelImage image = sample();
  const Bytes file = tk::writeBmp24(image);
  // Three rows of 15 bytes padded to 16 follow 54 bytes of headers, 102 in all. This is an ASSERT
  // because the lines below index into the file.
  ASSERT_EQ(file.size(), 54U + 3 * 16);
  // Bottom row first, blue-green-red, one zero byte of padding.
  const tk::Rgb bottomLeft = image.at(0, 2);
  EXPECT_EQ(file[54], tk::blueOf(bottomLeft));
  EXPECT_EQ(file[55], tk::greenOf(bottomLeft));
  EXPECT_EQ(file[56], tk::redOf(bottomLeft));
  EXPECT_EQ(file[54 + 15], 0);
  EXPECT_EQ(tk::readBmp(file), image);
}

TEST(Bmp, ReadsTopDownAndThirtyTwoBitFiles) {
  const tk::PixelImage image = sample();
  // 32 bits per pixel, top row first, the fourth byte of each pixel ignored.
  Bytes file(54 + 15 * 4, 0);
  file[0] = 'B';
  file[1] = 'M';
  put32(file, 2, static_cast<std::uint32_t>(file.size()));
  put32(file, 10, 54);
  put32(file, 14, 40);
  put32(file, 18, 5);
  // A negative height marks the top row as first, so the loop below can copy the pixels in the
  // image's own order. Rows of 5 * 4 = 20 bytes need no padding.
  put32(file, 22, static_cast<std::uint32_t>(-3));
  put16(file, 26, 1);
  put16(file, 28, 32);
  for (std::size_t i = 0; i < 15; ++i) {
    const tk::Rgb p = image.pixels[i];
    file[54 + 4 * i] = static_cast<std::uint8_t>(tk::blueOf(p));
    file[55 + 4 * i] = static_cast<std::uint8_t>(tk::greenOf(p));
    file[56 + 4 * i] = static_cast<std::uint8_t>(tk::redOf(p));
    // Not zero, so that a reader letting this byte into the pixel value would fail the comparison.
    file[57 + 4 * i] = 0xAB;
  }
  EXPECT_EQ(tk::readBmp(file), image);
}

TEST(Bmp, AcceptsZeroSizeFieldsAndAGapBeforeThePixels) {
  const tk::PixelImage image = sample();
  Bytes file = tk::writeBmp24(image);
  // Offset 2 holds the file size and offset 34 the image size; 0 in either is accepted as not
  // stated.
  put32(file, 2, 0);
  put32(file, 34, 0);
  EXPECT_EQ(tk::readBmp(file), image);

  // A palette-sized gap between the headers and the pixels, as some writers leave.
  Bytes gapped = tk::writeBmp24(image);
  // Eight bytes move the pixels from 54 to 62, so both the file size and the pixel offset are
  // updated. A reader that assumed 54 would take the 0xEE filler for pixels.
  gapped.insert(gapped.begin() + 54, 8, 0xEE);
  put32(gapped, 2, static_cast<std::uint32_t>(gapped.size()));
  put32(gapped, 10, 62);
  EXPECT_EQ(tk::readBmp(gapped), image);
}

// Each case starts from the 102-byte sample file and must fail at the check it is meant for, which
// the message proves.
TEST(Bmp, RejectsMalformedData) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
    const char* message;
  };
  // These build the edits for the table. The inner lambdas capture by value because they outlive
  // the call that made them.
  const auto cut = [](std::size_t n) { return [n](Bytes& b) { b.resize(n); }; };
  const auto set32 = [](std::size_t at, std::uint32_t v) { return [=](Bytes& b) { put32(b, at, v); }; };
  const auto set16 = [](std::size_t at, std::uint32_t v) { return [=](Bytes& b) { put16(b, at, v); }; };
  // Where one edit would trip an earlier check, the case adjusts other fields too. Dropping the
  // last byte also sets the file size to 54 + 47 and the image size to 0, leaving just the pixel
  // data too short. A side of 16384 is within the limit and 16385 is not, so the huge cases get
  // past the dimension check and fail on the sizes. Four rows need 64 bytes where the file has 48.
  const Case cases[] = {
      {"empty", cut(0), "truncated"},
      {"half a file header", cut(13), "truncated"},
      {"half an information header", cut(30), "truncated"},
      {"bad signature", [](Bytes& b) { b[1] = 'A'; }, "signature"},
      {"size field too large", set32(2, 54 + 48 + 1), "file size"},
      {"size field too small", set32(2, 60), "file size"},
      {"data cut, size field kept", cut(54 + 47), "file size"},
      {"info header of 12 bytes", set32(14, 12), "information header size 12"},
      {"info header of 124 bytes", set32(14, 124), "information header size 124"},
      {"offset inside the headers", set32(10, 40), "inside"},
      {"offset past the end", set32(10, 200), "past the end"},
      {"zero width", set32(18, 0), "dimensions"},
      {"negative width", set32(18, static_cast<std::uint32_t>(-5)), "dimensions"},
      {"zero height", set32(22, 0), "dimensions"},
      {"absurd width", set32(18, 16385), "exceed"},
      {"absurd top-down height", set32(22, static_cast<std::uint32_t>(-16385)), "exceed"},
      {"most negative height", set32(22, 0x80000000U), "exceed"},
      {"huge, image size claimed", [](Bytes& b) { put32(b, 18, 16384); put32(b, 22, 16384); },
       "image size"},
      {"huge, image size 0", [](Bytes& b) { put32(b, 18, 16384); put32(b, 22, 16384); put32(b, 34, 0); },
       "runs past the end"},
      {"no planes", set16(26, 0), "plane count 0"},
      {"two planes", set16(26, 2), "plane count 2"},
      {"8 bits", set16(28, 8), "bit depth 8"},
      {"16 bits", set16(28, 16), "bit depth 16"},
      {"0 bits", set16(28, 0), "bit depth 0"},
      {"run-length compressed", set32(30, 1), "compression 1"},
      {"bit fields", set32(30, 3), "compression 3"},
      {"image size off by one", set32(34, 47), "image size"},
      {"one byte of pixels missing", [](Bytes& b) { b.pop_back(); put32(b, 2, 54 + 47); put32(b, 34, 0); },
       "runs past the end"},
      {"one byte missing, size fields 0", [](Bytes& b) { b.pop_back(); put32(b, 2, 0); put32(b, 34, 0); },
       "runs past the end"},
      {"taller than the data", [](Bytes& b) { put32(b, 22, 4); put32(b, 34, 0); }, "runs past the end"},
  };
  for (const auto& c : cases) {
    // A fresh file for each case, so that edits do not add up.
    Bytes file = tk::writeBmp24(sample());
    c.spoil(file);
    try {
      (void)tk::readBmp(file);
      // Reached when readBmp did not throw; the failure is not fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const tk::EInvalidGraphic& e) {
      // Just a fragment is looked for, which leaves the rest of the wording free to change.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": \"" << e.what() << "\" lacks \"" << c.message << "\"";
    }
  }
}

TEST(Bmp, RefusesToWriteEmptyOrInconsistentImages) {
  EXPECT_THROW((void)tk::writeBmp24(tk::PixelImage{}), tk::EInvalidGraphic);
  // 4 x 4 needs 16 pixels and gets 15.
  EXPECT_THROW((void)tk::writeBmp24(tk::PixelImage{4, 4, std::vector<tk::Rgb>(15)}), tk::EInvalidGraphic);
}

}  // namespace
