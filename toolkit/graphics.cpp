/*
 * Keeps pixel stores and the pictures that show them. A TPicture owns one graphic, made through a
 * name-to-factory map or cloned from another picture, and each replacement ends in changed(),
 * which runs OnChange. Bitmap copies share one store until setPixel gives the writer its own.
 */
#include "graphics.h"

#include <map>

#include "bmp.h"
#include "canvas.h"
#include "toolkit/seam/errors.h"

namespace tk {

TBitmap::TBitmap(PixelImage image) : store_(std::make_shared<PixelImage>(std::move(image))) {}

std::unique_ptr<TGraphic> TBitmap::clone() const { return std::make_unique<TBitmap>(*this); }

std::unique_ptr<TGraphic> TPNGGraphic::clone() const {
  return std::make_unique<TPNGGraphic>(*this);
}

// The old store is only let go, so copies sharing it keep their pixels; if readBmp throws, this
// bitmap still has its own.
void TBitmap::loadFromData(std::span<const std::uint8_t> data) {
  store_ = std::make_shared<PixelImage>(readBmp(data));
}

void TBitmap::setPixel(int x, int y, Rgb colour) {
  if (!store_ || x < 0 || y < 0 || x >= store_->width || y >= store_->height) return;
  // With two bitmaps on one store the count is 2, so the write goes to a fresh copy; at 1 it
  // happens in place.
  if (store_.use_count() > 1) store_ = std::make_shared<PixelImage>(*store_);
  store_->at(x, y) = colour;
}

Rgb TBitmap::transparentColor() const { return store_->at(0, store_->height - 1); }

void TBitmap::draw(Canvas& canvas, Point at, const Rect& clip, ColorResolution display) const {
  if (!store_ || store_->width == 0 || store_->height == 0) return;
  if (Transparent)
    canvas.drawTransparent(at, *store_, transparentColor(), display, clip);
  else
    canvas.drawImage(at, *store_, clip);
}

namespace {

std::map<std::string, GraphicFactory>& graphicClasses() {
  static std::map<std::string, GraphicFactory> classes{
      {"TBitmap", [] { return std::make_unique<TBitmap>(); }},
      {"TPNGGraphic", [] { return std::make_unique<TPNGGraphic>(); }},
  };
  return classes;
}

}  // namespace

void registerGraphicClass(const std::string& name, GraphicFactory factory) {
  graphicClasses()[name] = std::move(factory);
}

std::unique_ptr<TGraphic> createGraphic(const std::string& name) {
  // Looks up with find(), since [] would add an empty factory under an unknown name.
  auto it = graphicClasses().find(name);
  if (it == graphicClasses().end()) throw EInvalidGraphic("Unknown picture class " + name);
  return it->second();
}

void TPicture::Assign(const TPicture& source) {
  if (&source == this) return;
  // The copy is made before anything of ours is let go: a refusal leaves this picture as it was.
  std::unique_ptr<TGraphic> copy = source.graphic_ ? source.graphic_->clone() : nullptr;
  graphic_ = std::move(copy);
  changed();
}

void TPicture::setGraphic(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  changed();
}

void TPicture::loadFromData(const std::string& className, std::span<const std::uint8_t> data) {
  // The new graphic is filled while still local, so a throw never reaches graphic_ or OnChange.
  auto graphic = createGraphic(className);
  graphic->loadFromData(data);
  setGraphic(std::move(graphic));
}

void TPicture::changed() {
  if (OnChange) OnChange();
}

}  // namespace tk
