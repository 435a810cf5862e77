/*
 * Keeps the ownership tree: the list of owned components, their destruction from the back, and the
 * check that a new name is free among the owner's components.
 */
#include "component.h"

#include <cctype>

#include "reader.h"
#include "toolkit/seam/errors.h"

namespace tk {

TComponent::TComponent(TComponent* owner) : owner_(owner) {}

// The derived part of the object is already gone here. A derived class whose components use its
// members while being destroyed must call destroyComponents in its own destructor.
TComponent::~TComponent() { destroyComponents(); }

bool TComponent::readProperty(const StoredProperty& property) {
  if (property.name() != "Tag") return false;
  Tag = property.asInt();
  return true;
}

void TComponent::destroyComponents() {
  while (!components_.empty()) {
    // Pop before destroying, so that a component never sees itself in its owner's list
    // while its destructor runs.
    auto last = std::move(components_.back());
    components_.pop_back();
    last.reset();
  }
}

bool isValidIdentifier(const std::string& text) {
  if (text.empty()) return false;
  auto start = static_cast<unsigned char>(text.front());
  if (!(std::isalpha(start) || start == '_')) return false;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || u == '_')) return false;
  }
  return true;
}

void TComponent::setName(const std::string& name) {
  // Setting the current name again returns before the checks, so an unnamed component accepts an
  // empty name.
  if (name == name_) return;
  if (!isValidIdentifier(name)) throw EReadError("\"" + name + "\" is not a valid component name");
  if (owner_ != nullptr) {
    TComponent* other = owner_->findComponent(name);
    if (other != nullptr && other != this)
      throw EReadError("A component named " + name + " already exists");
  }
  name_ = name;
}

TComponent* TComponent::findComponent(const std::string& name) const {
  for (const auto& c : components_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

// owner_ is not set here: the component must have been constructed with this one as its owner, or
// setName would check its name against another list.
TComponent& TComponent::adopt(std::unique_ptr<TComponent> component) {
  TComponent& ref = *component;
  components_.push_back(std::move(component));
  return ref;
}

}  // namespace tk
