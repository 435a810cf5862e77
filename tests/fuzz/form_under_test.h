// The form the description fuzzer reads into, shared with the regression cases so that a
// saved input replays exactly what the fuzzer ran.
//
// It publishes what the program's main window publishes, under the same class name, so the
// real description reads through completely and mutations of it reach every property and
// binding the program uses.
#pragma once

#include <string_view>

#include "application.h"
#include "description.h"
#include "form.h"
#include "image.h"
#include "published.h"
#include "reader.h"
#include "scaling.h"
#include "timer.h"

namespace fuzzing {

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
  // Reads the text as a form's own description is read when the form is created: parse,
  // build, then fit the layout to the screen's density.
  TFormUnderTest(tk::TComponent* owner, std::string_view text) : tk::TForm(owner) {
    tk::readForm(*this, tk::parseDescription(text));
    tk::Backend& backend = tk::Application->backend();
    const int density = backend.screenDensity();
    Font.Height = tk::scaledFontHeight(Font.Height, PixelsPerInch, density);
    scaleToScreen(density, backend.textHeight(tk::FontSpec{Font.Name, Font.Height}));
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
