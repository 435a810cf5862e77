// Build step: writes the built-in pictures and the icon as BMP files, and the icon as a
// Windows icon file for the program file's own resources.
//
//   make_pictures OUTDIR
//
// Leaves normal.bmp, hover.bmp, mainicon.bmp and mainicon.ico in OUTDIR, which must exist.
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "disc.h"
#include "icon.h"
#include "icon_file.h"
#include "toolkit/bmp.h"

namespace {

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the stream must be tested after it: a full disk may
  // show only here. A failed open also leaves the stream in a failed state and ends as false.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_pictures OUTDIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  try {
    const struct {
      const char* name;
      std::vector<std::uint8_t> bytes;
    } files[] = {
        {"normal.bmp", tk::writeBmp24(pictures::normalPicture())},
        {"hover.bmp", tk::writeBmp24(pictures::hoverPicture())},
        {"mainicon.bmp", pictures::mainIconBmp()},
        {"mainicon.ico", pictures::mainIconFile(pictures::mainIcon())},
    };
    for (const auto& file : files) {
      const std::string path = dir + "/" + file.name;
      if (!writeFile(path, file.bytes)) {
        std::cerr << "make_pictures: cannot write " << path << "\n";
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "make_pictures: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
