// The text format of stored form descriptions, and its parser.
//
//   # A comment runs to the end of the line.
//   Form1: TForm1 {
//     Caption = "Form1"
//     Color = clBtnFace
//     Font.Height = -11
//     Image1: TImage {
//       Transparent = true
//       Picture = TPNGGraphic <424D36...>
//     }
//   }
//
// An object is a name, a class and a block of properties and nested objects. A value is an
// integer, a string in double quotes (with \" and \\), an identifier, true or false, or a
// block of hexadecimal digits in angle brackets, optionally preceded by a class name. In
// place of the digits a block may hold "=N:" and then N bytes as they are (<=3:abc>): the
// form the build gives the descriptions it links into the program.
// Parsing checks the whole text before anything is built from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

struct DescValue {
  enum class Kind { Integer, String, Identifier, Boolean, Binary };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  bool boolean = false;
  std::string text;                 // the string, the identifier, or a binary's class name
  std::vector<std::uint8_t> bytes;  // a binary's data
};

struct DescProperty {
  std::string name;  // may be dotted: Font.Height
  DescValue value;
  int line = 0;
};

struct DescObject {
  std::string name;
  std::string className;
  int line = 0;
  std::vector<DescProperty> properties;
  std::vector<DescObject> children;
};

// Throws EReadError naming the line and column of the first fault.
DescObject parseDescription(std::string_view text);

}  // namespace tk
