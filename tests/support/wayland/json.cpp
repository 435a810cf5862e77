// A small JSON reader for swaymsg's answers.
#include <cstdlib>
#include <stdexcept>

#include "wltest.h"

namespace wltest {

// Recursive descent in one pass: value() calls itself for nested items, and all methods advance
// the shared pos_. The text is held by reference and must outlive the parser. Errors found by the
// parser's own checks go through fail(), which adds the offset reached.
class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : text_(text) {}

  Json document() {
    Json v = value(0);
    space();
    if (pos_ != text_.size()) fail("text after the value");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(pos_));
  }
  void space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t'))
      ++pos_;
  }
  // Skips white space first, and that stays skipped even when the character does not match.
  bool take(char c) {
    space();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c)) fail(std::string("expected '") + c + "'");
  }
  // Moves pos_ only on a full match, so the caller can try the next word from the same place.
  bool word(const char* w) {
    const std::string s(w);
    if (text_.compare(pos_, s.size(), s) != 0) return false;
    pos_ += s.size();
    return true;
  }

  Json value(int depth) {
    // The outermost value has depth 0. The limit keeps deeply nested input from exhausting the
    // call stack.
    if (depth > 200) fail("nested too deeply");
    space();
    if (pos_ >= text_.size()) fail("missing value");
    Json v;
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      v.kind_ = Json::Kind::Object;
      // Empty objects are settled here because the loop below needs at least one member. A
      // trailing comma therefore fails, as string() then meets the brace.
      if (take('}')) return v;
      do {
        // string() does not skip white space itself.
        space();
        std::string key = string();
        expect(':');
        // When a key is repeated, the last value wins.
        v.members_[key] = value(depth + 1);
      } while (take(','));
      expect('}');
    } else if (c == '[') {
      ++pos_;
      v.kind_ = Json::Kind::Array;
      if (take(']')) return v;
      do {
        v.items_.push_back(value(depth + 1));
      } while (take(','));
      expect(']');
    } else if (c == '"') {
      v.kind_ = Json::Kind::String;
      v.string_ = string();
    } else if (word("true")) {
      v.kind_ = Json::Kind::Bool;
      v.boolean_ = true;
    } else if (word("false")) {
      v.kind_ = Json::Kind::Bool;
    } else if (word("null")) {
    } else {
      const char* begin = text_.c_str() + pos_;
      char* end = nullptr;
      v.number_ = std::strtod(begin, &end);
      if (end == begin) fail("not a value");
      // strtod tells where the number ended: for "12.5," it used four characters, leaving pos_ on
      // the comma.
      pos_ += static_cast<std::size_t>(end - begin);
      v.kind_ = Json::Kind::Number;
    }
    return v;
  }

  // Escapes other than \uXXXX are kept as the character; \uXXXX becomes UTF-8 (names of
  // windows are all the tests read from strings).
  std::string string() {
    if (pos_ >= text_.size() || text_[pos_] != '"') fail("expected a string");
    ++pos_;
    std::string s;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      char c = text_[pos_++];
      if (c != '\\') {
        s += c;
        continue;
      }
      // A backslash as the last character leaves the loop, and the check after it reports the
      // unterminated string.
      if (pos_ >= text_.size()) break;
      c = text_[pos_++];
      switch (c) {
        case 'n': s += '\n'; break;
        case 't': s += '\t'; break;
        case 'r': s += '\r'; break;
        case 'b': s += '\b'; break;
        case 'f': s += '\f'; break;
        case 'u': {
          if (text_.size() - pos_ < 4) fail("short \\u escape");
          const unsigned code = static_cast<unsigned>(std::stoul(text_.substr(pos_, 4), nullptr, 16));
          pos_ += 4;
          // For example, 00e9 is below 0x800 and gives the bytes c3 a9, while 20ac takes three: e2
          // 82 ac.
          if (code < 0x80) {
            s += static_cast<char>(code);
          } else if (code < 0x800) {
            s += static_cast<char>(0xc0 | (code >> 6));
            s += static_cast<char>(0x80 | (code & 0x3f));
          } else {
            s += static_cast<char>(0xe0 | (code >> 12));
            s += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            s += static_cast<char>(0x80 | (code & 0x3f));
          }
          break;
        }
        default: s += c;
      }
    }
    if (pos_ >= text_.size()) fail("unterminated string");
    ++pos_;
    return s;
  }

  const std::string& text_;
  std::size_t pos_ = 0;
};

Json Json::parse(const std::string& text) { return JsonParser(text).document(); }

const Json& Json::operator[](const std::string& key) const {
  // A missing key gives this shared empty value instead of throwing, so chained lookups such as
  // v["a"]["b"] work even without "a". Being static, it stays valid for the returned reference.
  static const Json null;
  const auto it = members_.find(key);
  return it == members_.end() ? null : it->second;
}

}  // namespace wltest
