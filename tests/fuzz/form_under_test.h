// The form the description fuzzer reads into, shared with the regression cases so that a
// saved input replays exactly what the fuzzer ran.
//
// It publishes what the program's main window publishes, under the same class name, so the
// real description reads through completely and mutations of it reach every property and
// binding the program uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "form.h"
#include "image.h"
#include "published.h"
#include "resources.h"
#include "timer.h"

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

class TFormUnderTest : public tk::TForm {
 public:  // published
  tk::TImage* Image1 = nullptr;
  tk::TImage* Image2 = nullptr;
  tk::TTimer* Timer1 = nullptr;
  tk::TImage* Image3 = nullptr;
  void Image1MouseMove(tk::TObject*, tk::TShiftState, int, int) {}
  void FormMouseMove(tk::TObject*, tk::TShiftState, int, int) {}
  void Timer1Timer(tk::TObject*) {}

 public:
  // Reads the text the way a form's own description is read when the form is created
  // (parsed, built, fitted to the screen's density), by filing it as this class's.
  TFormUnderTest(tk::TComponent* owner, std::string_view text) : tk::TForm(owner) {
    const DescriptionOverride filed(className(), text);
    loadDescription();
  }

  [[nodiscard]] const char* className() const override { return "TForm1"; }
  [[nodiscard]] const tk::PublishedTable& published() const override {
    static const tk::PublishedTable table{
        {tk::publishedField("Image1", &TFormUnderTest::Image1),
         tk::publishedField("Image2", &TFormUnderTest::Image2),
         tk::publishedField("Timer1", &TFormUnderTest::Timer1),
         tk::publishedField("Image3", &TFormUnderTest::Image3)},
        {tk::publishedMethod("Image1MouseMove", &TFormUnderTest::Image1MouseMove),
         tk::publishedMethod("FormMouseMove", &TFormUnderTest::FormMouseMove),
         tk::publishedMethod("Timer1Timer", &TFormUnderTest::Timer1Timer)}};
    return table;
  }
};

}  // namespace fuzzing
