// Build step: writes the program's icon, MAINICON, as a PNG file for the desktop's icon
// theme, so that menus show the very picture the window carries.
//
//   write_icon_png OUTFILE
#include <exception>
#include <fstream>
#include <iostream>

#include "pictures/icon.h"
#include "png_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_icon_png OUTFILE\n";
    return 2;
  }
  try {
    const auto png = packaging::encodePng(pictures::mainIcon());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) {
      std::cerr << "write_icon_png: cannot write " << argv[1] << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "write_icon_png: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
