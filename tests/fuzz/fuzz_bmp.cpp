// libFuzzer target: the BMP reader, fed any bytes.
//
// Whatever the input, the reader returns a consistent image or throws EInvalidGraphic with
// a message. The pixel store it allocates is backed by the input (each pixel takes at
// least three bytes of it), so no header can make it allocate without bound. What it
// returns survives the writer and the reader again unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "toolkit/bmp.h"
#include "toolkit/seam/errors.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "broken: %s %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tk::PixelImage image;
  try {
    image = tk::readBmp(std::span(data, size));
  } catch (const tk::EInvalidGraphic& e) {
    if (e.message().rfind("Invalid BMP data: ", 0) != 0 ||
        e.message().size() <= std::string("Invalid BMP data: ").size()) {
      broken("an error without a reason:", e.message());
    }
    return 0;
  }
  const auto w = static_cast<std::size_t>(image.width);
  const auto h = static_cast<std::size_t>(image.height);
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != w * h)
    broken("an image whose store does not match its size");
  if (image.pixels.size() * 3 > size) broken("a pixel store larger than the data behind it");
  for (tk::Rgb p : image.pixels) {
    if ((p >> 24) != 0) broken("a pixel with a top byte");
  }
  if (tk::readBmp(tk::writeBmp24(image)) != image) broken("the image changed on a round trip");
  return 0;
}
