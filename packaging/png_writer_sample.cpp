// Test helper: writes one picture both as PNG, with the writer under test, and as BMP, so
// that an independent decoder can compare the two. The picture is large enough to need
// several deflate blocks, and its width makes BMP rows padded and PNG rows not.
//
//   png_writer_sample BASE    (writes BASE.png and BASE.bmp)
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "png_writer.h"
#include "toolkit/bmp.h"

namespace {

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: png_writer_sample BASE\n";
    return 2;
  }
  tk::PixelImage image;
  image.width = 201;
  image.height = 150;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Every channel differs, and no two neighbours are alike, so a swapped channel, a
      // flipped or shifted row or a lost byte all show.
      const auto ux = static_cast<unsigned>(x);
      const auto uy = static_cast<unsigned>(y);
      image.pixels.push_back(tk::makeRgb(ux * 5 + uy, uy * 7 + ux * 3, (ux ^ uy) * 11));
    }
  }
  const std::string base = argv[1];
  if (!writeFile(base + ".png", packaging::encodePng(image)) ||
      !writeFile(base + ".bmp", tk::writeBmp24(image))) {
    std::cerr << "png_writer_sample: cannot write " << base << ".*\n";
    return 1;
  }
  return 0;
}
