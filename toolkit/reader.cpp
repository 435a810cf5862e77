/*
 * Fills a form from a parsed description, throwing at the first thing that does not fit. readForm
 * checks the class, names the form and applies its properties, then passes the children in stored
 * order to readComponent, which finds a factory in a shared class map. For both, applyProperties
 * wraps each stored property in a StoredProperty and offers it to the component's readProperty,
 * which asks for the value in the shape it wants. Component classes must therefore be registered
 * before a form that uses them is read.
 */
#include "reader.h"

#include <map>
#include <new>

#include "form.h"
#include "image.h"
#include "published.h"
#include "timer.h"
#include "toolkit/seam/errors.h"

namespace tk {

namespace {

// Being a local static, the map is built on first use, so registerComponentClass works even from
// another source's static initialiser.
std::map<std::string, ComponentFactory>& componentClasses() {
  static std::map<std::string, ComponentFactory> classes{
      {"TImage", [](TComponent* owner) { return std::make_unique<TImage>(owner); }},
      {"TTimer", [](TComponent* owner) { return std::make_unique<TTimer>(owner); }},
  };
  return classes;
}

[[noreturn]] void invalidValue() { throw EReadError("Invalid property value"); }

const PublishedMethod& findMethod(const TForm& form, const DescValue& v) {
  if (v.kind != DescValue::Kind::Identifier) invalidValue();
  const PublishedMethod* m = form.published().findMethod(v.text);
  if (m == nullptr) throw EReadError("Method " + v.text + " not found in " + form.className());
  return *m;
}

// The published method that the value names, bound to the form as a handler of its kind.
template <class Handler>
Handler bindHandler(TForm& form, const DescValue& v, const char* event) {
  const PublishedMethod& m = findMethod(form, v);
  // The stored binder's type carries the handler's signature: get_if gives null when the method
  // was published for another kind of event, so a mismatch is caught while reading, not when the
  // event fires.
  auto* bind = std::get_if<std::function<Handler(TComponent&)>>(&m.bind);
  if (bind == nullptr) throw EReadError("Method " + v.text + " does not fit " + event);
  return (*bind)(form);
}

[[noreturn]] void noSuchProperty() { throw EReadError("Property does not exist"); }

void applyProperties(TForm& form, TComponent& c, const DescObject& d) {
  for (const DescProperty& p : d.properties) {
    try {
      // False means that the component did not take the name. Throwing inside the try gives that
      // error the same Name.Property prefix as a bad value.
      if (!c.readProperty(StoredProperty(p, form))) noSuchProperty();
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
  // Until adopt takes it over, the unique_ptr owns the component, so a refused name destroys it on
  // the way out.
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
  // The cast gives null for a component that is not a control, which then gets no parent.
  if (auto* control = dynamic_cast<TControl*>(&c)) control->setParent(&form);
  applyProperties(form, c, d);
}

}  // namespace

// --- values -------------------------------------------------------------------------------

int StoredProperty::asInt(std::int64_t min, std::int64_t max) const {
  const DescValue& v = property_.value;
  // The range is tested on the 64-bit value before the cast, so 4294967296 is refused rather than
  // cut down to 0.
  if (v.kind != DescValue::Kind::Integer || v.integer < min || v.integer > max) invalidValue();
  return static_cast<int>(v.integer);
}

bool StoredProperty::asBool() const {
  if (property_.value.kind != DescValue::Kind::Boolean) invalidValue();
  return property_.value.boolean;
}

const std::string& StoredProperty::asString() const {
  if (property_.value.kind != DescValue::Kind::String) invalidValue();
  return property_.value.text;
}

TColor StoredProperty::asColor() const {
  const DescValue& v = property_.value;
  if (v.kind == DescValue::Kind::Identifier) {
    if (auto c = colorFromName(v.text)) return *c;
    invalidValue();
  }
  // asInt refuses the remaining kinds, so a colour is either a known name or a number from 0 to
  // 16777215.
  return TColor::rgb(static_cast<Rgb>(asInt(0, 0xFFFFFF)));
}

int StoredProperty::asCharset() const {
  const DescValue& v = property_.value;
  if (v.kind == DescValue::Kind::Identifier) {
    if (v.text == "DEFAULT_CHARSET") return 1;
    if (v.text == "ANSI_CHARSET") return 0;
    invalidValue();
  }
  return asInt(0, 255);
}

const DescValue& StoredProperty::asData() const {
  const DescValue& v = property_.value;
  // An empty block is refused as well, so a caller gets at least one byte.
  if (v.kind != DescValue::Kind::Binary || v.text.empty()) invalidValue();
  return v;
}

TNotifyEvent StoredProperty::asNotifyEvent() const {
  return bindHandler<TNotifyEvent>(form_, property_.value, "a notify event");
}

TMouseMoveEvent StoredProperty::asMouseMoveEvent() const {
  return bindHandler<TMouseMoveEvent>(form_, property_.value, "a pointer-move event");
}

// --- reading ------------------------------------------------------------------------------

std::string readErrorText(const std::string& component, const std::string& property,
                          const std::string& message) {
  return readErrorText(component + "." + property, message);
}

std::string readErrorText(const std::string& component, const std::string& message) {
  return "Error reading " + component + ": " + message;
}

void registerComponentClass(const std::string& name, ComponentFactory factory) {
  // Registering a name again replaces its factory, the built-in ones included.
  componentClasses()[name] = std::move(factory);
}

void readForm(TForm& form, const DescObject& description) {
  // Tested before anything is changed, so a description of another class leaves the form as it
  // was.
  if (description.className != form.className())
    throw EReadError("The description is of class " + description.className + ", not " +
                     form.className());
  try {
    form.setName(description.name);
  } catch (const Exception& e) {
    throw EReadError(readErrorText(description.name, e.message()), e.raisedAt());
  }
  // The form is passed twice: as the source of handlers and as the component being read.
  applyProperties(form, form, description);
  for (const DescObject& child : description.children) readComponent(form, child);
}

}  // namespace tk
