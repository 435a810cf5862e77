// Pictures as grim (P6) and ImageMagick (P7) write them.
#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "wltest.h"

namespace wltest {

namespace {

// Reads a picture's text header with one cursor, pos_, that only moves forward, so fields must be
// asked for in the order they stand in the data.
class Header {
 public:
  explicit Header(const std::string& data) : data_(data) {}

  // The next whitespace-separated token; a '#' starts a comment up to the line's end,
  // wherever a token may start.
  std::string token() {
    for (;;) {
      while (pos_ < data_.size() && std::isspace(static_cast<unsigned char>(data_[pos_]))) ++pos_;
      if (pos_ < data_.size() && data_[pos_] == '#') {
        while (pos_ < data_.size() && data_[pos_] != '\n') ++pos_;
        continue;
      }
      break;
    }
    const std::size_t start = pos_;
    while (pos_ < data_.size() && !std::isspace(static_cast<unsigned char>(data_[pos_]))) ++pos_;
    if (start == pos_) throw std::runtime_error("picture header cut short");
    return data_.substr(start, pos_ - start);
  }

  // Accepts 1 to max, digits only, so a sign or a zero is refused. The test against max / 10 comes
  // before the multiplication and keeps value from overflowing: for max 65535, 6553 may take one
  // more digit, and 65539 is then caught by the check after the loop.
  int number(const char* what, int max) {
    const std::string t = token();
    int value = 0;
    for (char c : t) {
      if (!std::isdigit(static_cast<unsigned char>(c)) || value > max / 10)
        throw std::runtime_error(std::string("bad ") + what + " in picture header: " + t);
      value = value * 10 + (c - '0');
    }
    if (value <= 0 || value > max)
      throw std::runtime_error(std::string("bad ") + what + " in picture header: " + t);
    return value;
  }

  // Exactly one whitespace byte separates the header from the pixels.
  std::size_t pixelsStart() {
    // Pixel bytes may themselves look like whitespace, so no more than one is passed over.
    if (pos_ >= data_.size() || !std::isspace(static_cast<unsigned char>(data_[pos_])))
      throw std::runtime_error("picture header cut short");
    return pos_ + 1;
  }
  void skipLine() {
    while (pos_ < data_.size() && data_[pos_] != '\n') ++pos_;
  }

 private:
  // A reference, so the string must outlive the Header.
  const std::string& data_;
  std::size_t pos_ = 0;
};

}  // namespace

Snapshot readNetpbm(const std::string& data, int originX, int originY) {
  Header h(data);
  const std::string magic = h.token();
  int width = 0, height = 0, channels = 3, maxval = 0;
  std::size_t start = 0;
  if (magic == "P6") {
    width = h.number("width", 1 << 15);
    height = h.number("height", 1 << 15);
    maxval = h.number("maximum", 65535);
    start = h.pixelsStart();
  } else if (magic == "P7") {
    std::string tupleType;
    // Fields may come in any order. A size or maximum that is missing stays 0 and is refused
    // below.
    for (std::string key = h.token(); key != "ENDHDR"; key = h.token()) {
      if (key == "WIDTH") width = h.number("width", 1 << 15);
      else if (key == "HEIGHT") height = h.number("height", 1 << 15);
      else if (key == "DEPTH") channels = h.number("depth", 4);
      else if (key == "MAXVAL") maxval = h.number("maximum", 65535);
      else if (key == "TUPLTYPE") tupleType = h.token();
      else throw std::runtime_error("unknown PAM header field " + key);
    }
    // Stops on the newline after ENDHDR, which pixelsStart then takes as its one separator byte.
    h.skipLine();
    start = h.pixelsStart();
    if (!(tupleType == "RGB" && channels == 3) && !(tupleType == "RGB_ALPHA" && channels == 4))
      throw std::runtime_error("PAM tuple type " + tupleType + " is neither RGB nor RGB_ALPHA");
  } else {
    throw std::runtime_error("not a binary PPM or PAM picture: " + magic.substr(0, 8));
  }
  if (width == 0 || height == 0) throw std::runtime_error("picture without a size");
  // One byte per sample is what the size check and the loop below count on.
  if (maxval != 255) throw std::runtime_error("picture not of 8-bit samples");
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // start is never past data.size(), so the subtraction cannot wrap; bytes after the last pixel
  // are ignored.
  if (data.size() - start < count * static_cast<std::size_t>(channels))
    throw std::runtime_error("picture cut short");

  std::vector<Rgb> pixels(count);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + start);
  for (std::size_t i = 0; i < count; ++i, p += channels) {
    const unsigned alpha = channels == 4 ? p[3] : 255u;
    // Blends the colour onto black, rounding down: 200 at alpha 128 gives 25600 / 255 = 100, and
    // alpha 255 leaves it unchanged.
    auto over = [&](unsigned c) { return c * alpha / 255u; };
    pixels[i] = xtest::rgb(over(p[0]), over(p[1]), over(p[2]));
  }
  return Snapshot({originX, originY, width, height}, std::move(pixels));
}

}  // namespace wltest
