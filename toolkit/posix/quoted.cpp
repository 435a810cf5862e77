/*
 * Builds the quoted text one input byte at a time, so a multi-byte UTF-8 character comes out as
 * several escapes.
 */
#include "quoted.h"

#include <cstdio>

namespace tk::posix {

namespace {
constexpr std::size_t kQuotedBytes = 64;
}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  // The limit counts input bytes: 64 control bytes grow to 256 characters between the quotes.
  for (std::size_t i = 0; i < text.size() && i < kQuotedBytes; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  out += '"';
  if (text.size() > kQuotedBytes) out += "...";
  return out;
}

}  // namespace tk::posix
