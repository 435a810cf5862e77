#include "Unit1.h"

#include "toolkit/published.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(tk::TComponent* Owner) : tk::TForm(Owner) { loadDescription(); }

const tk::PublishedTable& TForm1::published() const {
  static const tk::PublishedTable table{
      {
          tk::publishedField("Image1", &TForm1::Image1),
          tk::publishedField("Image2", &TForm1::Image2),
          tk::publishedField("Timer1", &TForm1::Timer1),
          tk::publishedField("Image3", &TForm1::Image3),
      },
      {
          tk::publishedMethod("Image1MouseMove", &TForm1::Image1MouseMove),
          tk::publishedMethod("FormMouseMove", &TForm1::FormMouseMove),
          tk::publishedMethod("Timer1Timer", &TForm1::Timer1Timer),
      }};
  return table;
}

void TForm1::Image1MouseMove(tk::TObject*, tk::TShiftState, int, int) { Image1->Tag = 1; }

void TForm1::FormMouseMove(tk::TObject*, tk::TShiftState, int, int) { Image1->Tag = 0; }

// Pointer moves only record where the pointer is; the switch happens here, once per change.
// The shown flag is written before the picture is assigned, so a failed assignment is not
// retried until the hover flag has gone the other way and back.
void TForm1::Timer1Timer(tk::TObject*) {
  if (Image1->Tag == 1) {
    if (Image2->Tag == 1) return;
    Image2->Tag = 1;
    Image1->Picture().Assign(Image2->Picture());
  } else {
    if (Image2->Tag == 0) return;
    Image2->Tag = 0;
    Image1->Picture().Assign(Image3->Picture());
  }
}
