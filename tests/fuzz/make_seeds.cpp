// Writes the fuzzers' seed corpora from the program's own data.
//
//   make_seeds FORM_TEMPLATE OUTDIR
//
// OUTDIR/description gets the main window's description with the built-in pictures filled
// in (as the build embeds it), the same with tiny pictures (cheap to mutate), and without
// pictures; OUTDIR/bmp gets the built-in pictures, the icon, and small files in the other
// layouts the reader accepts. Both directories must exist.
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/disc.h"
#include "pictures/icon.h"
#include "toolkit/bmp.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string hexLines(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 32 == 0) out += "\n      ";
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out + "\n    ";
}

std::string replaced(std::string text, const std::string& key, const std::string& with) {
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + with.size()))
    text.replace(at, key.size(), with);
  return text;
}

std::string filledIn(const std::string& form, const Bytes& normal, const Bytes& hover) {
  return replaced(replaced(form, "@NORMAL@", hexLines(normal)), "@HOVER@", hexLines(hover));
}

// Every line holding a picture, from "Picture =" to its closing ">", dropped.
std::string withoutPictures(const std::string& form) {
  std::istringstream in(form);
  std::string out, line;
  bool skipping = false;
  while (std::getline(in, line)) {
    if (line.find("Picture =") != std::string::npos) skipping = true;
    if (!skipping) out += line + "\n";
    if (skipping && line.find('>') != std::string::npos) skipping = false;
  }
  return out;
}

// The top-down, 32-bit variant of a file the writer made.
Bytes topDown32(const tk::PixelImage& image) {
  Bytes out = tk::writeBmp24(image);
  out.resize(54);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  const auto w = static_cast<std::uint32_t>(image.width);
  const auto h = static_cast<std::uint32_t>(image.height);
  put32(2, 54 + 4 * w * h);
  put32(22, static_cast<std::uint32_t>(-static_cast<std::int32_t>(h)));
  out[28] = 32;
  put32(34, 4 * w * h);
  for (tk::Rgb p : image.pixels) {
    out.push_back(static_cast<std::uint8_t>(tk::blueOf(p)));
    out.push_back(static_cast<std::uint8_t>(tk::greenOf(p)));
    out.push_back(static_cast<std::uint8_t>(tk::redOf(p)));
    out.push_back(0xff);
  }
  return out;
}

void write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

void write(const std::string& path, const Bytes& bytes) {
  write(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_seeds FORM_TEMPLATE OUTDIR\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream template_;
    template_ << in.rdbuf();
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const std::string form = template_.str();
    const std::string dir = argv[2];

    const Bytes normal = tk::writeBmp24(pictures::normalPicture());
    const Bytes hover = tk::writeBmp24(pictures::hoverPicture());
    const tk::PixelImage tiny{2, 2, {0xff0000, 0x00ff00, 0x0000ff, 0xffffff}};
    const tk::PixelImage odd{3, 1, {0x102030, 0x405060, 0x708090}};

    write(dir + "/description/unit1.form", filledIn(form, normal, hover));
    write(dir + "/description/unit1_tiny_pictures.form",
          filledIn(form, tk::writeBmp24(tiny), tk::writeBmp24(odd)));
    write(dir + "/description/unit1_no_pictures.form", withoutPictures(form));

    write(dir + "/bmp/normal.bmp", normal);
    write(dir + "/bmp/hover.bmp", hover);
    write(dir + "/bmp/mainicon.bmp", pictures::mainIconBmp());
    write(dir + "/bmp/tiny24.bmp", tk::writeBmp24(tiny));
    write(dir + "/bmp/odd_width24.bmp", tk::writeBmp24(odd));
    write(dir + "/bmp/tiny32_top_down.bmp", topDown32(tiny));
  } catch (const std::exception& e) {
    std::cerr << "make_seeds: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
