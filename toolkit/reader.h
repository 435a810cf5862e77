// Builds a form and its components from a parsed description.
//
// The form's own properties come first, then each component in stored order: created,
// named, stored in the published field of its name, inserted into the form when it is a
// control, and then given its properties. Handlers are bound by looking up their names
// among the form class's published methods. Every error raised while a property is applied
// becomes a read error "Error reading Name.Property: message".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "description.h"

namespace tk {

class TComponent;
class TForm;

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
