// The reader against broken descriptions: each gets a read error saying what and where, and
// leaves nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "layer_fixture.h"
#include "toolkit/bmp.h"
#include "toolkit/form.h"
#include "toolkit/image.h"
#include "toolkit/published.h"
#include "toolkit/seam/errors.h"
#include "toolkit/timer.h"

namespace {

using testing_backend::LayerTest;

class TTestForm : public tk::TForm {
 public:
  // The reader fills these through the published table. Their null initialisers run after the base
  // constructor and before this constructor's body, so the pointers bound during loading are not
  // wiped again.
  tk::TImage* Image1 = nullptr;
  tk::TTimer* Timer1 = nullptr;
  // The two handlers differ in signature on purpose: Move fits a pointer-move event and Tick a
  // notify event, which lets the broken cases bind each to the wrong kind.
  void Move(tk::TObject*, tk::TShiftState, int, int) {}
  void Tick(tk::TObject*) {}

  TTestForm(tk::TComponent* owner, const std::string& text) : tk::TForm(owner) {
    // Loading has to happen in this body and not in the base constructor, where virtual calls
    // would not yet reach the className and published overrides below.
    loadDescription(text);
  }
  [[nodiscard]] const char* className() const override { return "TTestForm"; }
  [[nodiscard]] const tk::PublishedTable& published() const override {
    // Built on the first call and shared by all instances, which works because the entries are
    // pointers to members and refer to no particular form.
    static const tk::PublishedTable table{
        {tk::publishedField("Image1", &TTestForm::Image1),
         tk::publishedField("Timer1", &TTestForm::Timer1)},
        {tk::publishedMethod("Move", &TTestForm::Move), tk::publishedMethod("Tick", &TTestForm::Tick)}};
    return table;
  }
};

// Two lower-case digits per byte, high half first, as the picture literals in a description are
// written: the letters BM become 424d.
std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += d[b >> 4];
    out += d[b & 15];
  }
  return out;
}

// Two rows of 6 bytes padded to 8, after 54 header bytes, make 70 bytes and so 140 digits.
std::string smallBmp() {
  tk::PixelImage img{2, 2, {0xff0000, 0x00ff00, 0x0000ff, 0xffffff}};
  return hex(tk::writeBmp24(img));
}

// The header carries the class name the reader compares with className, and the name Form1 that
// shows up in the messages for the form's own properties.
std::string form(const std::string& body) { return "Form1: TTestForm {\n" + body + "\n}"; }

class Reader : public LayerTest {};

TEST_F(Reader, AppliesPropertiesBindsHandlersAndFields) {
  auto& f = tk::Application->add<TTestForm>(form(
      "Caption = \"x\"\nOnMouseMove = Move\nTag = -5\n"
      "Image1: TImage { Left = 3 Width = 2 Height = 2 Picture = TBitmap <" + smallBmp() +
      "> OnMouseMove = Move Tag = 7 }\n"
      "Timer1: TTimer { Interval = 10 OnTimer = Tick Enabled = false }"));
  EXPECT_EQ(f.Caption, "x");
  EXPECT_EQ(f.Tag, -5);
  ASSERT_NE(f.Image1, nullptr);
  EXPECT_EQ(f.Image1->left(), 3);
  EXPECT_EQ(f.Image1->Tag, 7);
  EXPECT_EQ(f.Image1->Picture().width(), 2);
  EXPECT_TRUE(f.Image1->OnMouseMove);
  ASSERT_NE(f.Timer1, nullptr);
  EXPECT_FALSE(f.Timer1->running());  // switched off after it started
  EXPECT_TRUE(backend->timers.empty());
}

TEST_F(Reader, BrokenDescriptionsGiveReadErrorsAndLeaveNothingBehind) {
  struct Case { std::string body; std::string message; };
  // Most cases fail on their first faulty item, but the last two have a valid component before it.
  // The started Timer1 ahead of the bad Image1 is what makes the check for leftover timers
  // meaningful.
  const Case cases[] = {
      {"Bogus = 1", "Error reading Form1.Bogus: Property does not exist"},
      {"Caption = 12", "Error reading Form1.Caption: Invalid property value"},
      {"Width = 0", "Error reading Form1.Width: Invalid property value"},
      {"Color = clNoSuchColour", "Error reading Form1.Color: Invalid property value"},
      {"OnMouseMove = Missing", "Error reading Form1.OnMouseMove: Method Missing not found in TTestForm"},
      {"OnMouseMove = Tick", "Error reading Form1.OnMouseMove: Method Tick does not fit a pointer-move event"},
      {"OnMouseMove = \"Move\"", "Error reading Form1.OnMouseMove: Invalid property value"},
      {"X: TButton { }", "Error reading X: Class TButton not found"},
      {"Image1: TImage { Visible = 1 }", "Error reading Image1.Visible: Invalid property value"},
      {"Image1: TImage { Picture = <00> }", "Error reading Image1.Picture: Invalid property value"},
      {"Image1: TImage { Picture = TJpeg <00> }", "Error reading Image1.Picture: Unknown picture class TJpeg"},
      {"Image1: TImage { Picture = TBitmap <424d00> }", "Error reading Image1.Picture: "},
      {"Image1: TImage { Width = -1 }", "Error reading Image1.Width: Invalid property value"},
      {"Timer1: TImage { }", "Error reading Timer1: Field Timer1 of TTestForm cannot hold a TImage"},
      {"Image1: TImage { }\nImage1: TImage { }", "Error reading Image1: A component named Image1 already exists"},
      {"Image1: TImage { Inner: TImage { } }", "Error reading Image1: TImage cannot hold components"},
      {"Timer1: TTimer { OnTimer = Move }", "Error reading Timer1.OnTimer: Method Move does not fit a notify event"},
      {"Timer1: TTimer { Interval = -5 }", "Error reading Timer1.Interval: Invalid property value"},
      {"Timer1: TTimer { Interval = 50 OnTimer = Tick }\nImage1: TImage { Bad = 1 }",
       "Error reading Image1.Bad: Property does not exist"},
      {"Image1: TImage { Picture = TBitmap <" + smallBmp() + "> }\nTimer1: TTimer { Frobnicate = 1 }",
       "Error reading Timer1.Frobnicate: Property does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    try {
      tk::Application->add<TTestForm>(form(c.body));
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const tk::EReadError& e) {
      // A match at position 0 means the message begins with the expected text. The truncated
      // bitmap needs this, as its case lists only the prefix and leaves the decoder's reason open.
      EXPECT_EQ(e.message().rfind(c.message, 0), 0U) << e.message();
    }
    // The exception leaves the form's constructor, so the TTestForm destructor does not run; the
    // cleanup seen here has to come from the bases and from the components already created.
    EXPECT_TRUE(tk::Application->components().empty());
    EXPECT_TRUE(backend->timers.empty());
  }
}

TEST_F(Reader, RefusesADescriptionOfAnotherClass) {
  try {
    // Written out in full because form() would put in the matching class name.
    tk::Application->add<TTestForm>("Form1: TOther { }");
    FAIL();
  } catch (const tk::EReadError& e) {
    EXPECT_EQ(e.message(), "The description is of class TOther, not TTestForm");
  }
}

TEST_F(Reader, TheTimerStartsOnlyWithBothIntervalAndHandler) {
  // The handler is bound and the timer enabled by default, so the zero interval alone holds it
  // back; setting 25 is then enough to start it.
  auto& f = tk::Application->add<TTestForm>(form("Timer1: TTimer { Interval = 0 OnTimer = Tick }"));
  EXPECT_FALSE(f.Timer1->running());
  f.Timer1->setInterval(25);
  EXPECT_TRUE(f.Timer1->running());
  ASSERT_EQ(backend->timers.size(), 1U);
  EXPECT_EQ(backend->timers.begin()->second, 25U);
  f.Timer1->setEnabled(false);
  EXPECT_TRUE(backend->timers.empty());
}

}  // namespace
