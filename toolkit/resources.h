// The program's built-in resources: named blocks of bytes linked into the executable, such
// as the stored descriptions of its forms and its icon. A build step turns files into
// sources that register themselves here before the program's own code runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tk {

// Registers a resource; the bytes must outlive the program (static data).
void registerResource(const std::string& name, std::span<const std::uint8_t> bytes);
[[nodiscard]] std::optional<std::span<const std::uint8_t>> findResource(const std::string& name);

// Registers at static initialisation: `static const tk::ResourceEntry entry{"NAME", data};`
struct ResourceEntry {
  ResourceEntry(const char* name, std::span<const std::uint8_t> bytes) {
    registerResource(name, bytes);
  }
};

}  // namespace tk
