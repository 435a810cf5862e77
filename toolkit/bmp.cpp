/*
 * Converts between uncompressed BMP bytes and a PixelImage whose rows run top to bottom. Reading
 * checks the header fields in file order, then sizes the pixel rows from them, and allocates the
 * image only once the data is known to hold all of it. Writing produces the same 54-byte header
 * layout at 24 bits, bottom row first. Both directions share the row padding rule, and both refuse
 * bad input by throwing EInvalidGraphic with the offending value in the message.
 */
#include "bmp.h"

#include <cstddef>
#include <string>

#include "toolkit/seam/errors.h"

namespace tk {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;

[[noreturn]] void fail(const std::string& what) {
  throw EInvalidGraphic("Invalid BMP data: " + what);
}

// Reads little-endian with no bounds check of its own: the caller must already know that the bytes
// exist. In readBmp the 54-byte check covers each header field.
std::uint32_t u16At(std::span<const std::uint8_t> d, std::size_t at) {
  return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8;
}
std::uint32_t u32At(std::span<const std::uint8_t> d, std::size_t at) {
  return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8 | std::uint32_t{d[at + 2]} << 16 |
         std::uint32_t{d[at + 3]} << 24;
}
// Returns 64 bits so that a caller can negate any result, even the lowest 32-bit value. The bytes
// FE FF FF FF give 4294967294, which becomes -2.
std::int64_t s32At(std::span<const std::uint8_t> d, std::size_t at) {
  auto u = u32At(d, at);
  return u >= 0x80000000U ? static_cast<std::int64_t>(u) - 0x100000000LL
                          : static_cast<std::int64_t>(u);
}

void putU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xffU));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xffU));
}
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  putU16(out, v & 0xffffU);
  putU16(out, v >> 16);
}

// Rows are padded to whole 32-bit words.
std::uint64_t rowStride(std::uint64_t width, std::uint64_t bitsPerPixel) {
  // Adding 31 rounds up to the next word: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 is 3
  // words, so 12 bytes for 9 bytes of colour.
  return (width * bitsPerPixel + 31) / 32 * 4;
}

}  // namespace

PixelImage readBmp(std::span<const std::uint8_t> data) {
  const std::size_t size = data.size();
  if (size < kFileHeaderSize) {
    fail("truncated: " + std::to_string(size) + " bytes, the file header alone needs 14");
  }
  // Tested before the full header length, so short data of another format is reported as a bad
  // signature rather than as truncated.
  if (data[0] != 'B' || data[1] != 'M') fail("bad signature, the file does not start with \"BM\"");
  if (size < kHeadersSize) {
    fail("truncated: " + std::to_string(size) + " bytes, the headers need 54");
  }

  // Some writers leave the file size 0; any other value must be the real size.
  const std::uint32_t fileSize = u32At(data, 2);
  if (fileSize != 0 && fileSize != size) {
    fail("file size field says " + std::to_string(fileSize) + " bytes, the data holds " +
         std::to_string(size));
  }
  const std::uint32_t offset = u32At(data, 10);
  const std::uint32_t infoSize = u32At(data, 14);
  if (infoSize != kInfoHeaderSize) {
    fail("unsupported information header size " + std::to_string(infoSize) + ", expected 40");
  }
  if (offset < kHeadersSize) {
    fail("pixel data offset " + std::to_string(offset) + " lies inside the 54 header bytes");
  }
  // An offset equal to the size passes here and fails later, when the pixel bytes are counted.
  // What matters is that size - offset can no longer wrap below zero.
  if (offset > size) {
    fail("pixel data offset " + std::to_string(offset) + " lies past the end of the " +
         std::to_string(size) + "-byte data");
  }

  const std::int64_t width = s32At(data, 18);
  const std::int64_t rawHeight = s32At(data, 22);
  // A negative height marks rows stored from the top down; its magnitude is the real row count. A
  // negative width has no such meaning and is refused.
  const bool topDown = rawHeight < 0;
  const std::int64_t height = topDown ? -rawHeight : rawHeight;
  if (width <= 0 || height == 0) {
    fail("bad dimensions " + std::to_string(width) + " x " + std::to_string(rawHeight));
  }
  if (width > kMaxBmpDimension || height > kMaxBmpDimension) {
    fail("dimensions " + std::to_string(width) + " x " + std::to_string(height) +
         " exceed the limit of " + std::to_string(kMaxBmpDimension));
  }
  const std::uint32_t planes = u16At(data, 26);
  if (planes != 1) fail("plane count " + std::to_string(planes) + ", expected 1");
  const std::uint32_t bitsPerPixel = u16At(data, 28);
  if (bitsPerPixel != 24 && bitsPerPixel != 32) {
    fail("unsupported bit depth " + std::to_string(bitsPerPixel) + ", only 24 and 32 are read");
  }
  const std::uint32_t compression = u32At(data, 30);
  if (compression != 0) {
    fail("unsupported compression " + std::to_string(compression) + ", only 0 (none) is read");
  }

  // Dimensions are capped above, so none of this can overflow 64 bits.
  const std::uint64_t stride =
      rowStride(static_cast<std::uint64_t>(width), std::uint64_t{bitsPerPixel});
  const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(height);
  // Zero is accepted as "not given"; any other value must match the computed size, padding
  // included.
  const std::uint32_t imageSize = u32At(data, 34);
  if (imageSize != 0 && imageSize != pixelBytes) {
    fail("image size field says " + std::to_string(imageSize) + " bytes, " +
         std::to_string(width) + " x " + std::to_string(height) + " at " +
         std::to_string(bitsPerPixel) + " bits needs " + std::to_string(pixelBytes));
  }
  // Only a shortage is an error: bytes left over after the last row are ignored.
  if (pixelBytes > size - offset) {
    fail("pixel data runs past the end: " + std::to_string(pixelBytes) +
         " bytes needed from offset " + std::to_string(offset) + ", " +
         std::to_string(size - offset) + " present");
  }

  // Only now is the store's size known to be backed by the data.
  PixelImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  // The step between pixels is a constant in each loop, so that the compiler can unroll and
  // vectorise it: the built-in pictures are decoded on every start.
  const auto decode = [&]<std::size_t kBytesPerPixel>() {
    for (std::size_t row = 0; row < h; ++row) {
      const std::uint8_t* src = data.data() + offset + row * stride;
      // Bottom-up files start with the lowest row: with h = 3, file rows 0, 1, 2 land in image
      // rows 2, 1, 0.
      const std::size_t y = topDown ? row : h - 1 - row;
      Rgb* dst = image.pixels.data() + y * w;
      for (std::size_t x = 0; x < w; ++x, src += kBytesPerPixel) {
        // The file stores blue, green, red, so bytes 10 20 30 become 0x302010. At 32 bits the
        // fourth byte is skipped, not kept as alpha.
        dst[x] = Rgb{src[2]} << 16 | Rgb{src[1]} << 8 | Rgb{src[0]};
      }
    }
  };
  if (bitsPerPixel == 24) {
    decode.operator()<3>();
  } else {
    decode.operator()<4>();
  }
  return image;
}

std::vector<std::uint8_t> writeBmp24(const PixelImage& image) {
  // Must come before the conversions to size_t below, which would turn a negative side into a huge
  // one.
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxBmpDimension ||
      image.height > kMaxBmpDimension) {
    fail("cannot write an image of " + std::to_string(image.width) + " x " +
         std::to_string(image.height) + " pixels");
  }
  const std::size_t w = static_cast<std::size_t>(image.width);
  const std::size_t h = static_cast<std::size_t>(image.height);
  // The row loop indexes the pixels by w and h alone, so a store of another length has to be
  // refused here.
  if (image.pixels.size() != w * h) {
    fail("image holds " + std::to_string(image.pixels.size()) + " pixels, " +
         std::to_string(w) + " x " + std::to_string(h) + " needs " + std::to_string(w * h));
  }
  const std::size_t stride = static_cast<std::size_t>(rowStride(w, 24));
  const std::size_t pixelBytes = stride * h;
  const std::size_t fileSize = kHeadersSize + pixelBytes;

  std::vector<std::uint8_t> out;
  out.reserve(fileSize);
  out.push_back('B');
  out.push_back('M');
  // From here the order and width of each put call fix the field offsets that readBmp looks up,
  // such as width at 18 and bit depth at 28; adding or dropping one shifts all that follow.
  putU32(out, static_cast<std::uint32_t>(fileSize));
  putU32(out, 0);  // reserved
  putU32(out, static_cast<std::uint32_t>(kHeadersSize));
  putU32(out, static_cast<std::uint32_t>(kInfoHeaderSize));
  putU32(out, static_cast<std::uint32_t>(w));
  putU32(out, static_cast<std::uint32_t>(h));  // positive: bottom row first
  putU16(out, 1);                              // planes
  putU16(out, 24);
  putU32(out, 0);  // no compression
  putU32(out, static_cast<std::uint32_t>(pixelBytes));
  putU32(out, 0);  // horizontal resolution
  putU32(out, 0);  // vertical resolution
  putU32(out, 0);  // colours used
  putU32(out, 0);  // colours important

  // Between 0 and 3 bytes: a width of 3 has a stride of 12 and 9 colour bytes, leaving 3, while a
  // width of 4 needs none.
  const std::size_t padding = stride - 3 * w;
  for (std::size_t row = 0; row < h; ++row) {
    // Walks the image from its last row up, as the positive height in the header promises.
    const Rgb* src = image.pixels.data() + (h - 1 - row) * w;
    for (std::size_t x = 0; x < w; ++x) {
      out.push_back(static_cast<std::uint8_t>(blueOf(src[x])));
      out.push_back(static_cast<std::uint8_t>(greenOf(src[x])));
      out.push_back(static_cast<std::uint8_t>(redOf(src[x])));
    }
    out.insert(out.end(), padding, 0);
  }
  return out;
}

}  // namespace tk
