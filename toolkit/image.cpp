/*
 * Keeps a control and its picture in step: the picture's OnChange and setTransparent both lead to
 * pictureChanged, which passes the control's setting to the graphic and invalidates the control.
 */
#include "image.h"

#include "canvas.h"
#include "reader.h"

namespace tk {

TImage::TImage(TComponent* owner) : TControl(owner) {
  picture_.OnChange = [this] { pictureChanged(); };
}

bool TImage::readProperty(const StoredProperty& p) {
  if (p.name() == "Picture") {
    const DescValue& data = p.asData();
    picture_.loadFromData(data.text, data.bytes);
  } else if (p.name() == "Transparent") {
    setTransparent(p.asBool());
  } else {
    return TControl::readProperty(p);
  }
  return true;
}

void TImage::setTransparent(bool on) {
  if (on == transparent_) return;
  transparent_ = on;
  pictureChanged();
}

void TImage::pictureChanged() {
  // A new picture takes over the control's setting, whatever it carried before.
  if (TGraphic* g = picture_.graphic()) g->Transparent = transparent_;
  invalidate();
}

void TImage::paint(Canvas& canvas, Point origin, const Rect& clip, ColorResolution display) {
  const TGraphic* g = picture_.graphic();
  if (g == nullptr) return;
  // A picture larger than the control is cut at its bounds: 100x80 in a 60x60 control shows at
  // most 60x60.
  Rect own = Rect::fromSize(origin.x, origin.y, width(), height()).intersected(clip);
  if (own.empty()) return;
  g->draw(canvas, origin, own, display);
}

}  // namespace tk
