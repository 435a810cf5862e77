/*
 * Builds a whole PNG file in memory from a pixel image. encodePng checks the dimensions, lays the
 * pixels out as scanlines, has zlibStored wrap them, and appends the signature and three chunks
 * through putChunk. Two checksums cover different layers: Adler-32 over the raw scanlines ends the
 * zlib stream, and a CRC-32 ends each chunk, so a chunk's data must be complete before it is
 * written. The constant CRC table is the only shared state.
 */
#include "png_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace packaging {

namespace {

using Bytes = std::vector<std::uint8_t>;

// CRC-32 as PNG chunks need it (ISO 3309 polynomial, reflected).
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    // Eight steps divide the byte by the polynomial, low bit first. For n = 128 the set bit
    // reaches the bottom only at the last step, so that entry is 0xedb88320 itself.
    for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xedb88320U ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr auto kCrcTable = makeCrcTable();

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t c = 0xffffffffU;
  for (std::size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xffU] ^ (c >> 8);
  return c ^ 0xffffffffU;
}

std::uint32_t adler32(const Bytes& data) {
  constexpr std::uint32_t kModulus = 65521;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : data) {
    // Reducing at every byte keeps both sums below 65521, so neither addition overflows and each
    // fits its 16-bit half of the result. The single byte 1 gives 0x00020002, no bytes give 1.
    a = (a + byte) % kModulus;
    b = (b + a) % kModulus;
  }
  return (b << 16) | a;
}

void putBigEndian32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putChunk(Bytes& out, std::string_view type, const Bytes& data) {
  putBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  // An index rather than a pointer, because the inserts below may reallocate out.
  const std::size_t typeStart = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and the data, not the length.
  putBigEndian32(out, crc32(out.data() + typeStart, out.size() - typeStart));
}

// A zlib stream holding raw in uncompressed deflate blocks of at most 65,535 bytes.
Bytes zlibStored(const Bytes& raw) {
  constexpr std::size_t kMaxBlock = 65535;
  Bytes out = {0x78, 0x01};  // deflate, 32 KiB window, no dictionary; 0x7801 % 31 == 0
  std::size_t offset = 0;
  // The body runs once even for empty input, since a deflate stream needs a final block. 90,600
  // bytes become blocks of 65,535 and 25,065; exactly 65,535 make one block, already marked last.
  do {
    const std::size_t size = std::min(kMaxBlock, raw.size() - offset);
    const bool last = offset + size == raw.size();
    out.push_back(last ? 1 : 0);  // BFINAL, BTYPE 00
    const auto len = static_cast<std::uint16_t>(size);
    // The complement is computed as int and cut back to 16 bits: 0x61e9 gives 0x9e16. Both go out
    // low byte first, unlike the big-endian numbers of PNG and the Adler-32.
    const auto nlen = static_cast<std::uint16_t>(~len);
    out.push_back(static_cast<std::uint8_t>(len & 0xffU));
    out.push_back(static_cast<std::uint8_t>(len >> 8));
    out.push_back(static_cast<std::uint8_t>(nlen & 0xffU));
    out.push_back(static_cast<std::uint8_t>(nlen >> 8));
    const auto from = raw.begin() + static_cast<std::ptrdiff_t>(offset);
    out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(size));
    offset += size;
  } while (offset < raw.size());
  putBigEndian32(out, adler32(raw));
  return out;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const tk::PixelImage& image) {
  // The signs are tested first, so no negative size reaches the unsigned product. The matching
  // count is what the pixel loops below rely on.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
    throw std::invalid_argument("encodePng: the image has no pixels or the wrong number of them");
  }
  Bytes header;
  putBigEndian32(header, static_cast<std::uint32_t>(image.width));
  putBigEndian32(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace

  Bytes scanlines;
  scanlines.reserve(static_cast<std::size_t>(image.height) *
                    (1 + 3 * static_cast<std::size_t>(image.width)));
  for (int y = 0; y < image.height; ++y) {
    scanlines.push_back(0);  // filter type None
    for (int x = 0; x < image.width; ++x) {
      const tk::Rgb c = image.at(x, y);
      scanlines.push_back(static_cast<std::uint8_t>(tk::redOf(c)));
      scanlines.push_back(static_cast<std::uint8_t>(tk::greenOf(c)));
      scanlines.push_back(static_cast<std::uint8_t>(tk::blueOf(c)));
    }
  }

  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", zlibStored(scanlines));
  putChunk(png, "IEND", {});
  return png;
}

}  // namespace packaging
