// Inputs that once broke one of the readers of outside-shaped data, kept with what reading
// them must give now. Every input that ever crashed a fuzzer (tests/fuzz) joins the table
// byte for byte, with the read error it must produce. Descriptions are read the way the
// description fuzzer reads them: into the same form, at the design density and at 144
// pixels per inch.
#include <gtest/gtest.h>

#include <span>
#include <string_view>

#include "../fuzz/form1_from_text.h"
#include "layer_fixture.h"
#include "toolkit/bmp.h"
#include "toolkit/seam/errors.h"

namespace {

using namespace std::string_view_literals;

enum class Reader { Description, Bmp };

struct Case {
  const char* found;  // how it was found and what it did
  Reader reader;
  std::string_view input;
  const char* error;  // the start of the read error it must give
};

const Case kCases[] = {
    {"scaling to the screen overflowed int: PixelsPerInch 1 makes the font 96,000 pixels "
     "high and the scale about 8,700, so Image1's edges wrap and its width (geometry.h, "
     "Rect::width) overflows; UBSan in fuzz_description",
     Reader::Description,
     "Form1: TForm1 {\n"
     "  Font.Height = -1000\n"
     "  PixelsPerInch = 1\n"
     "  Image1: TImage { Left = -798537 Width = 1048576 Height = 10 }\n"
     "}\n"sv,
     "Error reading "},
};

class Regressions : public testing_backend::LayerTest {};

TEST_F(Regressions, InputsThatOnceBrokeAReaderNowGiveReadErrors) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.found);
    if (c.reader == Reader::Bmp) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.input.data());
      try {
        tk::readBmp(std::span(bytes, c.input.size()));
        ADD_FAILURE() << "read without an error";
      } catch (const tk::EInvalidGraphic& e) {
        EXPECT_EQ(e.message().rfind(c.error, 0), 0U) << e.message();
      }
      continue;
    }
    for (int density : {96, 144}) {
      SCOPED_TRACE(density);
      backend->density = density;
      try {
        fuzzing::readAsForm1(c.input);
        ADD_FAILURE() << "read without an error";
      } catch (const tk::EReadError& e) {
        EXPECT_EQ(e.message().rfind(c.error, 0), 0U) << e.message();
      }
      tk::Application->destroyForms();
      EXPECT_TRUE(backend->timers.empty());
    }
  }
}

}  // namespace
