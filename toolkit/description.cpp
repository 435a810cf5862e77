/*
 * Turns the text of a form description into a tree of DescObject by recursive descent, with no
 * separate token stage. One cursor (pos_, line_, column_) moves forward through the text, and each
 * parsing function takes it at the start of its item and leaves it just past the end. objectBody
 * and nestedObject call each other for objects inside objects, with depth counting the levels. The
 * first error throws out of the whole parse through fail, so a caller gets a complete tree or
 * none.
 */
#include "description.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

#include "toolkit/seam/errors.h"

namespace tk {

namespace {

// Deeper nesting than a form holding controls holding controls is a mistake, and a bound
// keeps hostile input from exhausting the stack.
constexpr int kMaxDepth = 16;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  DescObject document() {
    skipSpace();
    DescObject root = object(0);
    skipSpace();
    if (!atEnd()) fail("expected the end of the description");
    return root;
  }

 private:
  // Reports the cursor's position, so a check should run before the offending character is
  // consumed.
  [[noreturn]] void fail(const std::string& what) const {
    throw EReadError("Syntax error in form description at line " + std::to_string(line_) +
                     ", column " + std::to_string(column_) + ": " + what);
  }

  [[nodiscard]] bool atEnd() const { return pos_ >= text_.size(); }
  // The '\0' at the end is no digit, identifier character or punctuation mark, so callers can test
  // the next character without asking atEnd first.
  [[nodiscard]] char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  // Must not be called at the end of the text, since it reads the current character to keep line_
  // and column_ right.
  void advance() {
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }

  void skipSpace() {
    while (!atEnd()) {
      char c = peek();
      // The comment stops at its newline, which the next round consumes as white space so that the
      // line is counted.
      if (c == '#') {
        while (!atEnd() && peek() != '\n') advance();
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        advance();
      } else {
        break;
      }
    }
  }

  static bool identStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
  }
  static bool identChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  }

  std::string identifier(const char* what) {
    if (!identStart(peek())) fail(std::string("expected ") + what);
    std::string out;
    while (!atEnd() && identChar(peek())) {
      out += peek();
      advance();
    }
    return out;
  }

  void expect(char c) {
    skipSpace();
    if (peek() != c) fail(std::string("expected '") + c + "'");
    advance();
  }

  DescObject object(int depth) {
    int line = line_;
    std::string name = identifier("an object name");
    skipSpace();
    if (peek() != ':') fail("expected ':'");
    return nestedObject(std::move(name), line, depth);
  }

  // After the object's name, at its ':'.
  DescObject nestedObject(std::string name, int line, int depth) {
    // The root has depth 0, so 16 levels below it pass and the 17th is refused before the
    // recursion goes on.
    if (depth > kMaxDepth) fail("objects nested too deeply");
    advance();
    skipSpace();
    DescObject obj;
    obj.name = std::move(name);
    obj.line = line;
    obj.className = identifier("a class name");
    expect('{');
    return objectBody(std::move(obj), depth);
  }

  DescObject objectBody(DescObject obj, int depth) {
    for (;;) {
      skipSpace();
      if (atEnd()) fail("missing '}' for " + obj.name);
      if (peek() == '}') {
        advance();
        return obj;
      }
      // Properties and nested objects both begin with a name, and only the character after it
      // tells them apart. The line is noted first because the ':' or '=' may stand on a later one.
      int itemLine = line_;
      std::string name = identifier("a property or object name");
      skipSpace();
      if (peek() == ':') {
        obj.children.push_back(nestedObject(std::move(name), itemLine, depth + 1));
        continue;
      }
      // Font.Height becomes one property name with the dot kept. After a dot only '=' can follow,
      // so an object name cannot be dotted.
      while (peek() == '.') {
        advance();
        name += '.';
        name += identifier("a property name after '.'");
      }
      expect('=');
      skipSpace();
      obj.properties.push_back(DescProperty{std::move(name), value(), itemLine});
    }
  }

  DescValue value() {
    DescValue v;
    char c = peek();
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      v.kind = DescValue::Kind::Integer;
      v.integer = integer();
    } else if (c == '"') {
      v.kind = DescValue::Kind::String;
      v.text = string();
    } else if (c == '<') {
      v.kind = DescValue::Kind::Binary;
      v.bytes = binary();
    } else if (identStart(c)) {
      v.text = identifier("a value");
      // A class name and its '<' must share a line. After a line break the name would be taken as
      // an identifier value, and the '<' would then fail as the start of the next item.
      skipInlineSpace();
      if (peek() == '<') {
        v.kind = DescValue::Kind::Binary;
        v.bytes = binary();
      } else if (v.text == "true" || v.text == "false") {
        v.kind = DescValue::Kind::Boolean;
        v.boolean = v.text == "true";
      } else {
        v.kind = DescValue::Kind::Identifier;
      }
    } else {
      fail("expected a value");
    }
    return v;
  }

  void skipInlineSpace() {
    while (peek() == ' ' || peek() == '\t') advance();
  }

  std::int64_t integer() {
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      advance();
    }
    if (!std::isdigit(static_cast<unsigned char>(peek()))) fail("expected digits");
    // Values are 32-bit; anything longer is refused rather than wrapped.
    std::int64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      v = v * 10 + (peek() - '0');
      // One more than the largest value is let through, because -2147483648 has that magnitude;
      // the check after the sign is applied refuses a positive 2147483648. Testing at each digit
      // also keeps v from overflowing 64 bits.
      if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
        fail("integer out of range");
      advance();
    }
    // Without this, 12abc would be read as 12 followed by a property named abc.
    if (identChar(peek())) fail("unexpected character after a number");
    v = negative ? -v : v;
    if (v > std::numeric_limits<std::int32_t>::max()) fail("integer out of range");
    return v;
  }

  std::string string() {
    advance();  // '"'
    std::string out;
    for (;;) {
      if (atEnd() || peek() == '\n') fail("unterminated string");
      char c = peek();
      advance();
      if (c == '"') return out;
      if (c == '\\') {
        if (atEnd()) fail("unterminated string");
        char e = peek();
        if (e != '"' && e != '\\') fail("unknown escape in string");
        out += e;
        advance();
        continue;
      }
      out += c;
    }
  }

  // "=N:" and N bytes as they are: what the build writes in place of hexadecimal digits,
  // so that a built-in description's pictures are copied out, not decoded. The bytes count
  // as columns of one line, whatever they hold.
  std::vector<std::uint8_t> rawBinary() {
    advance();  // '='
    if (!std::isdigit(static_cast<unsigned char>(peek()))) fail("expected the length of raw binary data");
    std::size_t length = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      length = length * 10 + static_cast<std::size_t>(peek() - '0');
      // Checked at each digit so that a long number cannot wrap length round to a small one. The
      // exact test against what remains comes after the ':'.
      if (length > text_.size()) fail("raw binary data runs past the end");
      advance();
    }
    if (peek() != ':') fail("expected ':' after the length of raw binary data");
    advance();
    // Written as a subtraction because pos_ + length could wrap. In <=3:abc> the cursor is now at
    // the a, and at least three bytes must remain.
    if (length > text_.size() - pos_) fail("raw binary data runs past the end");
    const auto* from = reinterpret_cast<const std::uint8_t*>(text_.data() + pos_);
    std::vector<std::uint8_t> out(from, from + length);
    pos_ += length;
    column_ = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(column_) + length,
                                                     std::numeric_limits<int>::max()));
    while (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n') advance();
    if (atEnd()) fail("missing '>' after binary data");
    if (peek() != '>') fail("expected '>' after raw binary data");
    advance();
    return out;
  }

  // Picture data is most of a description, so this loop avoids the per-character
  // bookkeeping of advance(): positions are kept in locals and the line and column are
  // worked out once at the end.
  std::vector<std::uint8_t> binary() {
    advance();  // '<'
    while (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n') advance();
    if (peek() == '=') return rawBinary();
    // Digit values by character, -1 for anything else. As -1 has its sign bit set, hi | lo is
    // negative when either character is not a digit, so one test covers a pair.
    static constexpr auto kHex = [] {
      std::array<signed char, 256> t{};
      t.fill(-1);
      for (int c = 0; c < 10; ++c) t[static_cast<std::size_t>('0' + c)] = static_cast<signed char>(c);
      for (int c = 0; c < 6; ++c) {
        t[static_cast<std::size_t>('a' + c)] = static_cast<signed char>(10 + c);
        t[static_cast<std::size_t>('A' + c)] = static_cast<signed char>(10 + c);
      }
      return t;
    }();
    const std::size_t close = text_.find('>', pos_);
    // At most one byte for every two characters up to the closing bracket (or the end).
    std::vector<std::uint8_t> out(((close == std::string_view::npos ? text_.size() : close) - pos_) / 2);
    // Written through without a bounds check. That relies on the size above: the scan goes no
    // further than the first '>', and each byte stored uses up two digits.
    std::uint8_t* o = out.data();
    std::size_t p = pos_;
    // The index where the current line begins, so that the column is p - lineStart + 1. With pos_
    // 20 and column_ 5 it is 16.
    std::size_t lineStart = pos_ - static_cast<std::size_t>(column_ - 1);
    int line = line_;
    // The first digit of an unfinished pair, or -1. It outlives white space and line breaks, so a
    // 4 and a 2 on separate lines still make 0x42.
    int high = -1;
    // Locals only: a byte store may alias anything, members included, which would make
    // the compiler reload them after every byte.
    const char* const t = text_.data();
    const std::size_t n = text_.size();
    for (; p < n; ++p) {
      // Most of the data is whole pairs of digits: take them two at a time.
      while (high < 0 && p + 1 < n) {
        const int hi = kHex[static_cast<unsigned char>(t[p])];
        const int lo = kHex[static_cast<unsigned char>(t[p + 1])];
        if ((hi | lo) < 0) break;
        *o++ = static_cast<std::uint8_t>(hi * 16 + lo);
        p += 2;
      }
      // The pair loop may have used up the text, and t[p] would then lie past its end.
      if (p >= n) break;
      const auto c = static_cast<unsigned char>(t[p]);
      const int d = kHex[c];
      if (d >= 0) {
        if (high < 0) {
          high = d;
        } else {
          *o++ = static_cast<std::uint8_t>(high * 16 + d);
          high = -1;
        }
      } else if (c == '\n') {
        ++line;
        lineStart = p + 1;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
    }
    // The members must be current again before the checks below, as fail and peek use them.
    pos_ = p;
    line_ = line;
    column_ = static_cast<int>(p - lineStart) + 1;
    if (atEnd()) fail("missing '>' after binary data");
    if (peek() != '>') fail("expected a hexadecimal digit");
    // In <424> the first pair gives 0x42 and the last 4 is left in high, which is refused rather
    // than padded.
    if (high >= 0) fail("odd number of hexadecimal digits");
    advance();
    // White space makes the first size too large: two pairs with two spaces between them are six
    // characters, so three bytes were reserved and two are kept.
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
};

}  // namespace

// The tree holds its own copies of names and data, so text need only last for this call.
DescObject parseDescription(std::string_view text) { return Parser(text).document(); }

}  // namespace tk
