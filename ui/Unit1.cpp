#include "Unit1.h"

#include "published.h"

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

void TForm1::Image1MouseMove(tk::TObject*, tk::TShiftState, int, int) {}

void TForm1::FormMouseMove(tk::TObject*, tk::TShiftState, int, int) {}

void TForm1::Timer1Timer(tk::TObject*) {}
