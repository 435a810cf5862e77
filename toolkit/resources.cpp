/*
 * Keeps a name-to-bytes map as a function-local static, so entries registered by other sources'
 * static initialisers find it already built, whatever their order.
 */
#include "resources.h"

#include <map>

namespace tk {

namespace {
std::map<std::string, std::span<const std::uint8_t>>& table() {
  static std::map<std::string, std::span<const std::uint8_t>> resources;
  return resources;
}
}  // namespace

void registerResource(const std::string& name, std::span<const std::uint8_t> bytes) {
  table()[name] = bytes;
}

std::optional<std::span<const std::uint8_t>> findResource(const std::string& name) {
  auto it = table().find(name);
  if (it == table().end()) return std::nullopt;
  return it->second;
}

}  // namespace tk
