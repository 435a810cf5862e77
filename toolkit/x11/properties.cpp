/*
 * Turns strings, atoms, numbers and window ids into window properties and reads properties back.
 * The setters replace the old value whole, and text goes through one byte-wise helper, with the
 * legacy form trying Latin-1 before falling back to UTF-8. The readers ask for a bounded length in
 * one request and give a value only if type, format and length all fit. Xlib allocates what they
 * read, so each copies it out and frees it before returning.
 */
#include "properties.h"

#include "xlib.h"

#include "outside.h"

namespace tk::x11 {

namespace {

// Decodes UTF-8 into Latin-1; nullopt when a character lies beyond U+00FF or the text is
// not valid UTF-8.
std::optional<std::string> toLatin1(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else if ((b == 0xc2 || b == 0xc3) && i + 1 < utf8.size()) {
      // Lead bytes C2 and C3 cover exactly U+0080 to U+00FF, so a single continuation byte
      // completes the character. The bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
      const auto next = static_cast<unsigned char>(utf8[++i]);
      if ((next & 0xc0) != 0x80) return std::nullopt;
      out.push_back(static_cast<char>(((b & 0x03U) << 6) | (next & 0x3fU)));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

void setBytes(const Connection& c, Window w, Atom property, Atom type, const std::string& s) {
  XChangeProperty(c.display(), w, property, type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
}

}  // namespace

void setUtf8(const Connection& c, Window w, Atom property, const std::string& text) {
  setBytes(c, w, property, c.atoms().utf8String, text);
}

void setLegacyText(const Connection& c, Window w, Atom property, const std::string& utf8) {
  if (auto latin1 = toLatin1(utf8)) {
    setBytes(c, w, property, XA_STRING, *latin1);
  } else {
    setUtf8(c, w, property, utf8);
  }
}

void setCardinals(const Connection& c, Window w, Atom property, std::span<const long> values) {
  XChangeProperty(c.display(), w, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

void setAtoms(const Connection& c, Window w, Atom property, std::span<const Atom> atoms) {
  XChangeProperty(c.display(), w, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(atoms.data()),
                  static_cast<int>(atoms.size()));
}

void setWindow(const Connection& c, Window w, Atom property, Window value) {
  XChangeProperty(c.display(), w, property, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), 1);
}

std::optional<std::vector<unsigned long>> readLongs(const Connection& c, Window w,
                                                    Atom property, Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // Offset and length count 32-bit units whatever the property's format, so here the limit is a
  // number of items.
  if (XGetWindowProperty(c.display(), w, property, 0, kMaxPropertyItems, False, type,
                         &actualType, &format, &count, &remaining, &data) != Success) {
    return std::nullopt;
  }
  // Another client may have made the property as long as the server's memory: a longer one
  // is not read in part, it is refused.
  std::optional<std::vector<unsigned long>> result;
  // A missing property reports type 0. On a type mismatch the server returns the actual type and
  // no items, which must not pass for an empty list. A property that exists with no items does
  // give an empty vector.
  if (actualType != 0 && format == 32 && remaining == 0 &&
      (type == AnyPropertyType || actualType == type)) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    result.emplace(items, items + count);
  }
  if (data != nullptr) XFree(data);
  return result;
}

std::optional<std::string> readString(const Connection& c, Window w, Atom property) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // The length is in 4-byte units, hence the division of the byte limit by 4.
  if (XGetWindowProperty(c.display(), w, property, 0, kMaxPropertyBytes / 4, False,
                         AnyPropertyType, &actualType, &format, &count, &remaining,
                         &data) != Success) {
    return std::nullopt;
  }
  std::optional<std::string> result;
  if (actualType != 0 && format == 8 && remaining == 0) {
    // The count sets the length, so NULs inside the value are kept, as in lists of NUL-separated
    // strings.
    result.emplace(reinterpret_cast<const char*>(data), count);
  }
  // Done for refused values too, since Xlib may have allocated data that was not copied.
  if (data != nullptr) XFree(data);
  return result;
}

}  // namespace tk::x11
