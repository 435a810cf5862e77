#include "reader.h"

#include <cstdio>
#include <limits>
#include <map>
#include <new>

#include "errors.h"
#include "form.h"
#include "image.h"
#include "published.h"
#include "timer.h"

namespace tk {

namespace {

std::map<std::string, ComponentFactory>& componentClasses() {
  static std::map<std::string, ComponentFactory> classes{
      {"TImage", [](TComponent* owner) { return std::make_unique<TImage>(owner); }},
      {"TTimer", [](TComponent* owner) { return std::make_unique<TTimer>(owner); }},
  };
  return classes;
}

// --- values -----------------------------------------------------------------------------

[[noreturn]] void invalidValue() { throw EReadError("Invalid property value"); }

int asInt(const DescValue& v, std::int64_t min = std::numeric_limits<std::int32_t>::min(),
          std::int64_t max = std::numeric_limits<std::int32_t>::max()) {
  if (v.kind != DescValue::Kind::Integer || v.integer < min || v.integer > max) invalidValue();
  return static_cast<int>(v.integer);
}

bool asBool(const DescValue& v) {
  if (v.kind != DescValue::Kind::Boolean) invalidValue();
  return v.boolean;
}

const std::string& asString(const DescValue& v) {
  if (v.kind != DescValue::Kind::String) invalidValue();
  return v.text;
}

TColor asColor(const DescValue& v) {
  if (v.kind == DescValue::Kind::Identifier) {
    if (auto c = colorFromName(v.text)) return *c;
    invalidValue();
  }
  // A plain colour: 0xRRGGBB as an integer.
  return TColor::rgb(static_cast<Rgb>(asInt(v, 0, 0xFFFFFF)));
}

int asCharset(const DescValue& v) {
  if (v.kind == DescValue::Kind::Identifier) {
    if (v.text == "DEFAULT_CHARSET") return 1;
    if (v.text == "ANSI_CHARSET") return 0;
    invalidValue();
  }
  return asInt(v, 0, 255);
}

const PublishedMethod& findMethod(const TForm& form, const DescValue& v) {
  if (v.kind != DescValue::Kind::Identifier) invalidValue();
  const PublishedMethod* m = form.published().findMethod(v.text);
  if (m == nullptr)
    throw EReadError("Method " + v.text + " not found in " + form.className());
  return *m;
}

TMouseMoveEvent asMouseMoveHandler(TForm& form, const DescValue& v) {
  const PublishedMethod& m = findMethod(form, v);
  auto* bind = std::get_if<std::function<TMouseMoveEvent(TComponent&)>>(&m.bind);
  if (bind == nullptr) throw EReadError("Method " + v.text + " does not fit a pointer-move event");
  return (*bind)(form);
}

TNotifyEvent asNotifyHandler(TForm& form, const DescValue& v) {
  const PublishedMethod& m = findMethod(form, v);
  auto* bind = std::get_if<std::function<TNotifyEvent(TComponent&)>>(&m.bind);
  if (bind == nullptr) throw EReadError("Method " + v.text + " does not fit a notify event");
  return (*bind)(form);
}

[[noreturn]] void noSuchProperty() { throw EReadError("Property does not exist"); }

// --- properties by class ----------------------------------------------------------------

bool applyComponentProperty(TComponent& c, const DescProperty& p) {
  if (p.name == "Tag") {
    c.Tag = asInt(p.value);
    return true;
  }
  return false;
}

bool applyControlProperty(TForm& form, TControl& c, const DescProperty& p) {
  const auto& n = p.name;
  constexpr std::int64_t kMaxExtent = 1 << 20;
  if (n == "Left") c.setLeft(asInt(p.value, -kMaxExtent, kMaxExtent));
  else if (n == "Top") c.setTop(asInt(p.value, -kMaxExtent, kMaxExtent));
  else if (n == "Width") c.setWidth(asInt(p.value, 0, kMaxExtent));
  else if (n == "Height") c.setHeight(asInt(p.value, 0, kMaxExtent));
  else if (n == "Visible") c.setVisible(asBool(p.value));
  else if (n == "Enabled") c.setEnabled(asBool(p.value));
  else if (n == "OnMouseMove") c.OnMouseMove = asMouseMoveHandler(form, p.value);
  else return applyComponentProperty(c, p);
  return true;
}

bool applyImageProperty(TForm& form, TImage& image, const DescProperty& p) {
  if (p.name == "Picture") {
    if (p.value.kind != DescValue::Kind::Binary || p.value.text.empty()) invalidValue();
    image.Picture().loadFromData(p.value.text, p.value.bytes);
  } else if (p.name == "Transparent") {
    image.setTransparent(asBool(p.value));
  } else {
    return applyControlProperty(form, image, p);
  }
  return true;
}

bool applyTimerProperty(TForm& form, TTimer& timer, const DescProperty& p) {
  if (p.name == "Interval") timer.setInterval(static_cast<unsigned>(asInt(p.value, 0)));
  else if (p.name == "Enabled") timer.setEnabled(asBool(p.value));
  else if (p.name == "OnTimer") timer.setOnTimer(asNotifyHandler(form, p.value));
  else return applyComponentProperty(timer, p);
  return true;
}

bool applyFormProperty(TForm& form, const DescProperty& p) {
  const auto& n = p.name;
  constexpr std::int64_t kMaxExtent = 1 << 16;
  Rect& b = form.Bounds;
  if (n == "Left") b = Rect::fromSize(asInt(p.value, -kMaxExtent, kMaxExtent), b.top, b.width(), b.height());
  else if (n == "Top") b = Rect::fromSize(b.left, asInt(p.value, -kMaxExtent, kMaxExtent), b.width(), b.height());
  else if (n == "Width") b = Rect::fromSize(b.left, b.top, asInt(p.value, 1, kMaxExtent), b.height());
  else if (n == "Height") b = Rect::fromSize(b.left, b.top, b.width(), asInt(p.value, 1, kMaxExtent));
  else if (n == "Caption") form.Caption = asString(p.value);
  else if (n == "Color") form.Color = asColor(p.value);
  else if (n == "Font.Name") form.Font.Name = asString(p.value);
  else if (n == "Font.Height") form.Font.Height = asInt(p.value, -1000, 1000);
  else if (n == "Font.Color") form.Font.Color = asColor(p.value);
  else if (n == "Font.Charset") form.Font.Charset = asCharset(p.value);
  else if (n == "PixelsPerInch") form.PixelsPerInch = asInt(p.value, 1, 10000);
  else if (n == "TextHeight") form.DesignTextHeight = asInt(p.value, 1, 1000);
  else if (n == "OnMouseMove") form.OnMouseMove = asMouseMoveHandler(form, p.value);
  else return applyComponentProperty(form, p);
  return true;
}

bool applyProperty(TForm& form, TComponent& c, const DescProperty& p) {
  if (&c == &form) return applyFormProperty(form, p);
  if (auto* image = dynamic_cast<TImage*>(&c)) return applyImageProperty(form, *image, p);
  if (auto* control = dynamic_cast<TControl*>(&c)) return applyControlProperty(form, *control, p);
  if (auto* timer = dynamic_cast<TTimer*>(&c)) return applyTimerProperty(form, *timer, p);
  return applyComponentProperty(c, p);
}

void applyProperties(TForm& form, TComponent& c, const DescObject& d) {
  for (const DescProperty& p : d.properties) {
    try {
      if (!applyProperty(form, c, p)) noSuchProperty();
    } catch (const Exception& e) {
      throw EReadError(readErrorText(d.name, p.name, e.message()), e.raisedAt());
    } catch (const std::bad_alloc&) {
      throw EReadError(readErrorText(d.name, p.name, "Out of memory"));
    }
  }
}

void readComponent(TForm& form, const DescObject& d) {
  if (!d.children.empty())
    throw EReadError(readErrorText(d.name, d.className + " cannot hold components"));
  auto it = componentClasses().find(d.className);
  if (it == componentClasses().end())
    throw EReadError(readErrorText(d.name, "Class " + d.className + " not found"));
  std::unique_ptr<TComponent> created = it->second(&form);
  try {
    created->setName(d.name);
  } catch (const Exception& e) {
    throw EReadError(readErrorText(d.name, e.message()), e.raisedAt());
  }
  TComponent& c = form.adopt(std::move(created));
  if (const PublishedField* field = form.published().findField(d.name)) {
    if (!field->assign(form, c))
      throw EReadError(readErrorText(d.name, "Field " + d.name + " of " + form.className() +
                                                   " cannot hold a " + d.className));
  }
  if (auto* control = dynamic_cast<TControl*>(&c)) control->setParent(&form);
  applyProperties(form, c, d);
}

}  // namespace

std::string readErrorText(const std::string& component, const std::string& property,
                          const std::string& message) {
  return readErrorText(component + "." + property, message);
}

std::string readErrorText(const std::string& component, const std::string& message) {
  return "Error reading " + component + ": " + message;
}

void registerComponentClass(const std::string& name, ComponentFactory factory) {
  componentClasses()[name] = std::move(factory);
}

void readForm(TForm& form, const DescObject& description) {
  if (description.className != form.className())
    throw EReadError("The description is of class " + description.className + ", not " +
                     form.className());
  try {
    form.setName(description.name);
  } catch (const Exception& e) {
    throw EReadError(readErrorText(description.name, e.message()), e.raisedAt());
  }
  applyProperties(form, form, description);
  for (const DescObject& child : description.children) readComponent(form, child);
}

}  // namespace tk
