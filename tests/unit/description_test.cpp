/*
 * Parses form descriptions from strings and checks the resulting tree, or the error when the text
 * is malformed. A good text yields an object holding its properties and its nested objects in
 * separate lists, each value tagged with its kind. Binary values come in two notations,
 * hexadecimal digits and raw bytes preceded by their length, and both end up as the same kind.
 * Failures arrive as EReadError, with the place and the expectation in the message.
 */
#include "toolkit/description.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/seam/errors.h"

namespace {

TEST(Description, ParsesObjectsPropertiesAndEveryKindOfValue) {
  // In a raw string literal the backslashes reach the parser as written, so the escapes in Caption
  // are its to resolve.
  const char* text = R"(# comment
    Form1: TForm1 {
      Left = -193   # trailing comment
      Caption = "say \"hi\" \\ there"
      Color = clBtnFace
      Font.Height = -11
      Visible = false
      Inner: TImage {
        Picture = TPNGGraphic <42 4d
                               00ff>
        Blob = <>
      }
    })";
  tk::DescObject root = tk::parseDescription(text);
  EXPECT_EQ(root.name, "Form1");
  EXPECT_EQ(root.className, "TForm1");
  // Inner is not counted here: nested objects go to children.
  ASSERT_EQ(root.properties.size(), 5U);
  EXPECT_EQ(root.properties[0].value.integer, -193);
  EXPECT_EQ(root.properties[0].line, 3);
  EXPECT_EQ(root.properties[1].value.text, "say \"hi\" \\ there");
  EXPECT_EQ(root.properties[2].value.kind, tk::DescValue::Kind::Identifier);
  // A dotted name stays one property with its full path, not a nested object.
  EXPECT_EQ(root.properties[3].name, "Font.Height");
  EXPECT_EQ(root.properties[4].value.kind, tk::DescValue::Kind::Boolean);
  ASSERT_EQ(root.children.size(), 1U);
  const auto& pic = root.children[0].properties[0].value;
  EXPECT_EQ(pic.kind, tk::DescValue::Kind::Binary);
  EXPECT_EQ(pic.text, "TPNGGraphic");
  // Spaces and line breaks between the digits are skipped, so the pairs 42, 4d, 00 and ff come
  // from two lines.
  EXPECT_EQ(pic.bytes, (std::vector<std::uint8_t>{0x42, 0x4d, 0x00, 0xff}));
  EXPECT_TRUE(root.children[0].properties[1].value.bytes.empty());
}

// The build links descriptions with their pictures as raw bytes: whatever the bytes are
// (brackets, newlines, NULs, digits), exactly N of them are taken, and the text goes on.
TEST(Description, ReadsRawBinaryBlocksByTheirLength) {
  // Nine characters are written out and the literal's own closing NUL is the tenth. The explicit
  // length is needed, since without it the string would end at the embedded NUL.
  const std::string bytes("B>\n<\0=9:\xff", 10);
  const std::string text = "Form1: TForm1 {\n  P = TPNGGraphic <\n    =10:" + bytes +
                           "\n  >\n  Q = <=0:>\n  Left = 7\n}";
  const tk::DescObject root = tk::parseDescription(text);
  ASSERT_EQ(root.properties.size(), 3U);
  const tk::DescValue& p = root.properties[0].value;
  EXPECT_EQ(p.kind, tk::DescValue::Kind::Binary);
  EXPECT_EQ(p.text, "TPNGGraphic");
  EXPECT_EQ(p.bytes, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(root.properties[1].value.kind, tk::DescValue::Kind::Binary);
  EXPECT_TRUE(root.properties[1].value.bytes.empty());
  // Reaching Left proves that parsing resumed right after both raw blocks, the empty one included.
  EXPECT_EQ(root.properties[2].value.integer, 7);
}

TEST(Description, SyntaxErrorsNameTheLineAndWhatWasExpected) {
  struct Case { std::string text; const char* message; };
  const Case cases[] = {
      {"", "line 1, column 1: expected an object name"},
      {"Form1 TForm1 {}", "line 1, column 7: expected ':'"},
      {"Form1: {}", "expected a class name"},
      {"Form1: TForm1 {\n  Left 1\n}", "line 2, column 8: expected '='"},
      {"Form1: TForm1 {\n  Left = \n}", "line 3, column 1: expected a value"},
      {"Form1: TForm1 {", "missing '}' for Form1"},
      {"Form1: TForm1 { Caption = \"open }", "unterminated string"},
      {"Form1: TForm1 { Caption = \"a\\n\" }", "unknown escape in string"},
      {"Form1: TForm1 { P = X <12 3> }", "odd number of hexadecimal digits"},
      {"Form1: TForm1 { P = X <12 zz> }", "expected a hexadecimal digit"},
      {"Form1: TForm1 { P = X <12", "missing '>' after binary data"},
      {"Form1: TForm1 {\n  P = X <12\n  3z>\n}", "line 3, column 4: expected a hexadecimal digit"},
      {"Form1: TForm1 {\n  P = X <12\n  34>\n  Q\n}", "line 5, column 1: expected '='"},
      {"Form1: TForm1 {\n  P = X <12 34> Q }", "line 2, column 19: expected '='"},
      {"Form1: TForm1 { P = X <=3:ab", "raw binary data runs past the end"},
      {"Form1: TForm1 { P = X <=99999999999999999999999:ab> }", "raw binary data runs past the end"},
      {"Form1: TForm1 { P = X <=2:abc> }", "expected '>' after raw binary data"},
      {"Form1: TForm1 { P = X <=2:ab", "missing '>' after binary data"},
      {"Form1: TForm1 { P = X <=:ab> }", "expected the length of raw binary data"},
      {"Form1: TForm1 { P = X <=2ab> }", "expected ':' after the length of raw binary data"},
      {"Form1: TForm1 { P = X <=-2:ab> }", "expected the length of raw binary data"},
      {"Form1: TForm1 { Left = 99999999999 }", "integer out of range"},
      {"Form1: TForm1 { Left = 2147483648 }", "integer out of range"},
      {"Form1: TForm1 { Left = 12ab }", "unexpected character after a number"},
      {"Form1: TForm1 { Font. = 1 }", "expected a property name after '.'"},
      {"Form1: TForm1 {} extra", "expected the end of the description"},
  };
  for (const auto& c : cases) {
    try {
      tk::parseDescription(c.text);
      // Reached only when the parser accepts the text; ADD_FAILURE records that and lets the
      // remaining cases run.
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const tk::EReadError& e) {
      EXPECT_NE(e.message().find(c.message), std::string::npos) << c.text << " -> " << e.message();
      EXPECT_EQ(e.message().rfind("Syntax error in form description at line ", 0), 0U);
    }
  }
  // The limit applies to the signed value: this lowest 32-bit integer is accepted, although
  // 2147483648 without the minus is refused above.
  EXPECT_EQ(tk::parseDescription("F: T { Left = -2147483648 }").properties[0].value.integer,
            -2147483648LL);
}

TEST(Description, RefusesNestingBeyondItsBound) {
  std::string deep;
  // The braces balance, so the depth of 100 is what must cause the error.
  for (int i = 0; i < 100; ++i) deep += "A: T {";
  for (int i = 0; i < 100; ++i) deep += "}";
  EXPECT_THROW(tk::parseDescription(deep), tk::EReadError);
}

}  // namespace
