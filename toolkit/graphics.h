// Graphics and pictures.
//
// A bitmap's pixels live in a reference-counted store. Copying a bitmap shares the store;
// the first change to either side gives that side a store of its own. Pictures own one
// graphic each, and find graphic classes by the names a description files them under.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "toolkit/seam/geometry.h"
#include "toolkit/seam/pixels.h"

namespace tk {

class Canvas;

class TGraphic {
 public:
  TGraphic() = default;
  TGraphic(const TGraphic&) = default;
  TGraphic& operator=(const TGraphic&) = default;
  virtual ~TGraphic() = default;

  [[nodiscard]] virtual const char* className() const = 0;
  [[nodiscard]] virtual int width() const = 0;
  [[nodiscard]] virtual int height() const = 0;
  // An equal graphic of its own. Throws when the memory for it cannot be had.
  [[nodiscard]] virtual std::unique_ptr<TGraphic> clone() const = 0;
  // Replaces the content from a stream in the class's own format. Throws EInvalidGraphic.
  virtual void loadFromData(std::span<const std::uint8_t> data) = 0;
  // Draws at its own size with its top-left at `at`, within clip. When Transparent, every
  // pixel of the key colour, as the display resolves colours, is left undrawn.
  virtual void draw(Canvas& canvas, Point at, const Rect& clip, ColorResolution display) const = 0;

  bool Transparent = false;
};

class TBitmap : public TGraphic {
 public:
  TBitmap() = default;
  explicit TBitmap(PixelImage image);

  [[nodiscard]] const char* className() const override { return "TBitmap"; }
  [[nodiscard]] int width() const override { return store_ ? store_->width : 0; }
  [[nodiscard]] int height() const override { return store_ ? store_->height : 0; }
  [[nodiscard]] std::unique_ptr<TGraphic> clone() const override;
  void loadFromData(std::span<const std::uint8_t> data) override;
  void draw(Canvas& canvas, Point at, const Rect& clip, ColorResolution display) const override;

  [[nodiscard]] Rgb pixel(int x, int y) const { return store_->at(x, y); }
  // Copies the store first when it is shared.
  void setPixel(int x, int y, Rgb colour);
  // The colour left undrawn when Transparent: the bottom-left pixel's.
  [[nodiscard]] Rgb transparentColor() const;
  [[nodiscard]] bool sharesStoreWith(const TBitmap& other) const {
    return store_ != nullptr && store_ == other.store_;
  }
  [[nodiscard]] const PixelImage* image() const { return store_.get(); }

 private:
  // Shared with the copies of this bitmap; written only while this bitmap alone holds it.
  std::shared_ptr<PixelImage> store_;
};

// The class a description files its pictures under. For 24-bit pictures it reads, copies
// and draws exactly as a plain bitmap does.
class TPNGGraphic : public TBitmap {
 public:
  using TBitmap::TBitmap;
  [[nodiscard]] const char* className() const override { return "TPNGGraphic"; }
  [[nodiscard]] std::unique_ptr<TGraphic> clone() const override;
};

using GraphicFactory = std::function<std::unique_ptr<TGraphic>()>;
// Makes a graphic class known by name; a later registration of a name replaces the earlier.
void registerGraphicClass(const std::string& name, GraphicFactory factory);
// Throws EInvalidGraphic for an unknown name.
std::unique_ptr<TGraphic> createGraphic(const std::string& name);

class TPicture {
 public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  [[nodiscard]] TGraphic* graphic() const { return graphic_.get(); }
  [[nodiscard]] int width() const { return graphic_ ? graphic_->width() : 0; }
  [[nodiscard]] int height() const { return graphic_ ? graphic_->height() : 0; }

  // Gives this picture an equal graphic of its own; the source is left unchanged.
  void Assign(const TPicture& source);
  void setGraphic(std::unique_ptr<TGraphic> graphic);
  // Reads a graphic filed under className. Throws EInvalidGraphic; the picture is left as
  // it was when that happens.
  void loadFromData(const std::string& className, std::span<const std::uint8_t> data);

  std::function<void()> OnChange;

 private:
  void changed();
  std::unique_ptr<TGraphic> graphic_;
};

}  // namespace tk
