#include "outside.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "toolkit/seam/errors.h"

namespace tk::x11 {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 1 to 9 decimal digits: Xlib's own reading (strtoul) takes signs, blanks and numbers past
// the int range, and a screen number of -1 then indexes before its table of screens.
std::optional<int> smallNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), isDigit))
    return std::nullopt;
  int value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

bool isHostChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
         c == '_' || c == ':';
}

// A host name, an IPv4 or IPv6 address, the latter possibly in brackets; or nothing.
bool plausibleHost(std::string_view host) {
  if (host.size() > 255) return false;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return std::all_of(host.begin(), host.end(), isHostChar);
}

bool plausibleProtocol(std::string_view protocol) {
  return !protocol.empty() && protocol.size() <= 16 &&
         std::all_of(protocol.begin(), protocol.end(),
                     [](char c) { return isDigit(c) || (c >= 'a' && c <= 'z'); });
}

}  // namespace

DisplayName parseDisplayName(const char* value) {
  if (value == nullptr || *value == '\0') throw EWindowSystemError("DISPLAY is not set");
  const std::string_view name(value);
  const auto refuse = [&] {
    throw EWindowSystemError("DISPLAY " + quoted(name) +
                             " is not a display name of the form [host]:display[.screen]");
  };
  // Split as Xlib does: the protocol before the last "/", the display after the last ":".
  const auto colon = name.rfind(':');
  if (colon == std::string_view::npos) refuse();
  std::string_view host = name.substr(0, colon);
  if (const auto slash = host.rfind('/'); slash != std::string_view::npos) {
    if (!plausibleProtocol(host.substr(0, slash))) refuse();
    host = host.substr(slash + 1);
  }
  if (!plausibleHost(host)) refuse();
  const std::string_view numbers = name.substr(colon + 1);
  const auto dot = numbers.find('.');
  const auto display = smallNumber(numbers.substr(0, dot));
  const auto screen =
      dot == std::string_view::npos ? std::optional<int>(0) : smallNumber(numbers.substr(dot + 1));
  if (!display || !screen) refuse();
  return DisplayName{*display, *screen};
}

void checkAuthorityFile(const char* xauthority, const char* home) {
  std::string path;
  if (xauthority != nullptr) {
    path = xauthority;
  } else if (home != nullptr && *home != '\0') {
    path = std::string(home) + "/.Xauthority";
  }
  struct stat st {};
  // Absent or unreachable is Xlib's to report: it then connects without authorisation.
  if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return;
  throw EWindowSystemError(std::string(xauthority != nullptr ? "XAUTHORITY " : "the authority file ") +
                           quoted(path) + " is not a regular file");
}

std::optional<int> parseDensity(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // Digits, then at most one point and more digits: no sign, exponent, hexadecimal,
  // infinity or NaN, which strtod would all take.
  const auto point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  if (whole.empty() || whole.size() > 6 || !std::all_of(whole.begin(), whole.end(), isDigit) ||
      fraction.size() > 9 || !std::all_of(fraction.begin(), fraction.end(), isDigit))
    return std::nullopt;
  double value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc{})
    return std::nullopt;
  const long rounded = std::lround(value);
  if (rounded < kMinDensity || rounded > kMaxDensity) return std::nullopt;
  return static_cast<int>(rounded);
}

int densityFromSize(int pixels, int millimetres) {
  if (pixels <= 0 || millimetres <= 0) return 96;
  const long density = std::lround(pixels * 25.4 / millimetres);
  return density < kMinDensity || density > kMaxDensity ? 96 : static_cast<int>(density);
}

std::optional<std::array<int, 4>> plausibleFrame(std::span<const unsigned long> values,
                                                 Size screen) {
  if (values.size() != 4) return std::nullopt;
  std::array<int, 4> sides{};
  for (std::size_t i = 0; i < 4; ++i) {
    // A negative CARDINAL comes back from Xlib as a huge unsigned value.
    const int limit = (i < 2 ? screen.width : screen.height) / 4;
    if (values[i] > static_cast<unsigned long>(std::max(limit, 0))) return std::nullopt;
    sides[i] = static_cast<int>(values[i]);
  }
  return sides;
}

}  // namespace tk::x11
