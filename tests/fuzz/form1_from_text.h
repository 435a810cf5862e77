// Text read as the program's main window, for the description fuzzer and the regression
// cases, so that a saved input replays exactly what the fuzzer ran.
//
// TForm1 reads the description filed under its class name when it is created (parsed,
// built, fitted to the screen's density); the text is filed there for that read, and what
// was filed before is put back afterwards. The real description reads through completely,
// and mutations of it reach every property and binding the program uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/application.h"
#include "toolkit/resources.h"
#include "ui/Unit1.h"

namespace fuzzing {

// Files `text` as the description of the form class `name` for as long as it lives, and
// puts back what was filed before (or an empty description, which no read gets past).
class DescriptionOverride {
 public:
  DescriptionOverride(std::string name, std::string_view text)
      : name_(std::move(name)), previous_(tk::findResource(name_)) {
    tk::registerResource(
        name_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  ~DescriptionOverride() {
    tk::registerResource(name_, previous_.value_or(std::span<const std::uint8_t>{}));
  }
  DescriptionOverride(const DescriptionOverride&) = delete;
  DescriptionOverride& operator=(const DescriptionOverride&) = delete;

 private:
  std::string name_;
  std::optional<std::span<const std::uint8_t>> previous_;
};

// A TForm1 owned by the application, read from `text`. Throws EReadError.
inline TForm1& readAsForm1(std::string_view text) {
  const DescriptionOverride filed("TForm1", text);
  return tk::Application->add<TForm1>();
}

}  // namespace fuzzing
