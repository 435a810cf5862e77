// Builds a form and its components from a parsed description.
//
// The form's own properties come first, then each component in stored order: created,
// named, stored in the published field of its name, inserted into the form when it is a
// control, and then given its properties. Each component class reads its own properties
// (readProperty) and hands the others to the class it derives from. Handlers are bound by
// looking up their names among the form class's published methods. Every error raised
// while a property is applied becomes a read error "Error reading Name.Property: message".
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "color.h"
#include "description.h"
#include "events.h"

namespace tk {

class TComponent;
class TForm;

// One stored property as the component it belongs to reads it: its name, and its value in
// the shapes that properties take. Each as...() throws EReadError "Invalid property value"
// when the value has another shape or lies outside the range.
class StoredProperty {
 public:
  StoredProperty(const DescProperty& property, TForm& form) : property_(property), form_(form) {}

  [[nodiscard]] const std::string& name() const { return property_.name; }
  [[nodiscard]] int asInt(std::int64_t min = std::numeric_limits<std::int32_t>::min(),
                          std::int64_t max = std::numeric_limits<std::int32_t>::max()) const;
  [[nodiscard]] bool asBool() const;
  [[nodiscard]] const std::string& asString() const;
  // A named colour (clBtnFace) or 0xRRGGBB as an integer.
  [[nodiscard]] TColor asColor() const;
  // A character set's name (DEFAULT_CHARSET) or number.
  [[nodiscard]] int asCharset() const;
  // A block of data with its class name, as in `Picture = TBitmap <424D...>`.
  [[nodiscard]] const DescValue& asData() const;
  // Handlers: the published method of the form being read that the value names.
  [[nodiscard]] TNotifyEvent asNotifyEvent() const;
  [[nodiscard]] TMouseMoveEvent asMouseMoveEvent() const;

 private:
  const DescProperty& property_;
  TForm& form_;
};

using ComponentFactory = std::function<std::unique_ptr<TComponent>(TComponent* owner)>;
void registerComponentClass(const std::string& name, ComponentFactory factory);

// The texts of read errors: "Error reading Name.Property: message" for a property, and
// "Error reading Name: message" for the component as a whole.
std::string readErrorText(const std::string& component, const std::string& property,
                          const std::string& message);
std::string readErrorText(const std::string& component, const std::string& message);

// Throws EReadError. The caller owns what was created so far through the form, and
// destroys it with the form when reading fails.
void readForm(TForm& form, const DescObject& description);

}  // namespace tk
