// The published part of a form class: the fields and methods that a stored description
// reaches by name. A form class lists them once, in declaration order:
//
//   static const PublishedTable table{
//       {publishedField("Image1", &TForm1::Image1)},
//       {publishedMethod("Timer1Timer", &TForm1::Timer1Timer)}};
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "component.h"
#include "events.h"

namespace tk {

// Pairs a stored name with a type-erased setter. The concrete form and component classes are known
// only inside the closure that publishedField builds, so a caller needs just two TComponent
// references.
struct PublishedField {
  std::string name;
  // Stores the component in the field; false when the component is of the wrong class.
  std::function<bool(TComponent& self, TComponent& value)> assign;
};

struct PublishedMethod {
  std::string name;
  // Which alternative is held records the method's signature; calling it with a form returns a
  // handler that runs the method on that form.
  std::variant<std::function<TNotifyEvent(TComponent& self)>,
               std::function<TMouseMoveEvent(TComponent& self)>>
      bind;
};

class PublishedTable {
 public:
  PublishedTable(std::vector<PublishedField> fields, std::vector<PublishedMethod> methods)
      : fields_(std::move(fields)), methods_(std::move(methods)) {}

  // Linear search, where the first match wins on a duplicate name. The pointer leads into the
  // table's own vector, so it is valid only as long as the table.
  [[nodiscard]] const PublishedField* findField(const std::string& name) const {
    for (const auto& f : fields_)
      if (f.name == name) return &f;
    return nullptr;
  }
  [[nodiscard]] const PublishedMethod* findMethod(const std::string& name) const {
    for (const auto& m : methods_)
      if (m.name == name) return &m;
    return nullptr;
  }
  [[nodiscard]] const std::vector<PublishedField>& fields() const { return fields_; }
  [[nodiscard]] const std::vector<PublishedMethod>& methods() const { return methods_; }

 private:
  std::vector<PublishedField> fields_;
  std::vector<PublishedMethod> methods_;
};

template <class Form, class T>
PublishedField publishedField(std::string name, T* Form::*member) {
  return {std::move(name), [member](TComponent& self, TComponent& value) {
            auto* typed = dynamic_cast<T*>(&value);
            if (typed == nullptr) return false;
            // This cast is unchecked: self must really be a Form, so a table may only be used with
            // objects of the class it was written for. A component of the wrong class has already
            // returned above, leaving the field as it was.
            static_cast<Form&>(self).*member = typed;
            return true;
          }};
}

template <class Form>
PublishedMethod publishedMethod(std::string name, void (Form::*method)(TObject*)) {
  // Wrapping the lambda in this exact std::function type fixes the variant alternative that a
  // later std::get_if asks for.
  return {std::move(name), std::function<TNotifyEvent(TComponent&)>(
                               [method](TComponent& self) -> TNotifyEvent {
                                 auto& form = static_cast<Form&>(self);
                                 // The handler keeps a reference to the form, so it must not be
                                 // called once the form is destroyed.
                                 return [&form, method](TObject* sender) { (form.*method)(sender); };
                               })};
}

// Overload resolution picks this one when the method has the pointer-move signature.
template <class Form>
PublishedMethod publishedMethod(std::string name,
                                void (Form::*method)(TObject*, TShiftState, int, int)) {
  return {std::move(name),
          std::function<TMouseMoveEvent(TComponent&)>(
              [method](TComponent& self) -> TMouseMoveEvent {
                auto& form = static_cast<Form&>(self);
                return [&form, method](TObject* sender, TShiftState shift, int x, int y) {
                  (form.*method)(sender, shift, x, y);
                };
              })};
}

}  // namespace tk
