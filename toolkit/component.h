// Components: named, tagged objects in one ownership tree.
//
// An owner holds its components and destroys them with itself, last created first. Every
// other reference between components is an observer: a plain pointer that owns nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tk {

class StoredProperty;

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
  [[nodiscard]] virtual const char* className() const = 0;
};

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  [[nodiscard]] const char* className() const override { return "TComponent"; }

  [[nodiscard]] const std::string& name() const { return name_; }
  // Names are identifiers, unique among the owner's components. Throws EReadError otherwise.
  void setName(const std::string& name);

  // Free for the program's use.
  std::int32_t Tag = 0;

  // Applies one property of a stored description (reader.h). A class reads the properties
  // it declares and hands any other to the class it derives from; false: no such property.
  virtual bool readProperty(const StoredProperty& property);

  [[nodiscard]] TComponent* owner() const { return owner_; }
  [[nodiscard]] const std::vector<std::unique_ptr<TComponent>>& components() const {
    return components_;
  }
  [[nodiscard]] TComponent* findComponent(const std::string& name) const;

  // Creates a component owned by this one; the owner adopts it in the same step.
  template <class T, class... Args>
  T& add(Args&&... args) {
    auto component = std::make_unique<T>(this, std::forward<Args>(args)...);
    T& ref = *component;
    components_.push_back(std::move(component));
    return ref;
  }
  // Adopts a component created elsewhere (by a class registry, say).
  TComponent& adopt(std::unique_ptr<TComponent> component);

 protected:
  // Destroys the owned components now, last created first.
  void destroyComponents();

 private:
  TComponent* owner_;
  std::string name_;
  std::vector<std::unique_ptr<TComponent>> components_;
};

bool isValidIdentifier(const std::string& text);

}  // namespace tk
