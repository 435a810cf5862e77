// Unit1: the main window, TForm1. Its layout is the stored description Unit1.form; its
// behaviour is the three handlers below. State lives in the components' tags: Image1.Tag
// is the hover flag (the last pointer move was over Image1), Image2.Tag the shown flag
// (Image1 shows the hover picture).
#pragma once

#include "toolkit/form.h"
#include "toolkit/image.h"
#include "toolkit/timer.h"

class TForm1 : public tk::TForm {
 public:  // published
  tk::TImage* Image1 = nullptr;
  tk::TImage* Image2 = nullptr;
  tk::TTimer* Timer1 = nullptr;
  tk::TImage* Image3 = nullptr;
  void Image1MouseMove(tk::TObject* Sender, tk::TShiftState Shift, int X, int Y);
  void FormMouseMove(tk::TObject* Sender, tk::TShiftState Shift, int X, int Y);
  void Timer1Timer(tk::TObject* Sender);

 public:
  explicit TForm1(tk::TComponent* Owner);
  [[nodiscard]] const char* className() const override { return "TForm1"; }
  [[nodiscard]] const tk::PublishedTable& published() const override;
};

extern TForm1* Form1;
