// The image control: shows its picture at its top-left corner, at the picture's own size.
#pragma once

#include "control.h"
#include "graphics.h"

namespace tk {

class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner);

  [[nodiscard]] const char* className() const override { return "TImage"; }
  bool readProperty(const StoredProperty& property) override;

  [[nodiscard]] TPicture& Picture() { return picture_; }
  [[nodiscard]] const TPicture& Picture() const { return picture_; }

  [[nodiscard]] bool transparent() const { return transparent_; }
  void setTransparent(bool on);

  void paint(Canvas& canvas, Point origin, const Rect& clip, ColorResolution display) override;

 private:
  void pictureChanged();

  TPicture picture_;
  bool transparent_ = false;
};

}  // namespace tk
