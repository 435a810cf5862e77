#include "density.h"

#include "xlib.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "outside.h"
#include "toolkit/posix/process_info.h"
#include "properties.h"

namespace tk::x11 {

namespace {

// Xft.dpi as the resource database holds it, unparsed; nullopt when unset.
std::optional<std::string> xftDpiText(const Connection& c, bool fresh) {
  std::optional<std::string> resources;
  if (fresh) {
    resources = readString(c, c.root(), XA_RESOURCE_MANAGER);
  } else if (const char* snapshot = XResourceManagerString(c.display())) {
    // Xlib took the whole property, however long; the bound of every property read holds.
    const std::string_view text(snapshot, strnlen(snapshot, kMaxPropertyBytes + 1));
    if (text.size() <= static_cast<std::size_t>(kMaxPropertyBytes)) resources.emplace(text);
  }
  if (!resources) return std::nullopt;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources->c_str());
  if (db == nullptr) return std::nullopt;
  char* type = nullptr;
  XrmValue value{};
  std::optional<std::string> text;
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) == True && value.addr != nullptr) {
    text.emplace(value.addr);
  }
  XrmDestroyDatabase(db);
  return text;
}

// Once for each value: the density is asked for again by every form and box.
void sayIgnored(const std::string& text) {
  static std::set<std::string> said;
  if (!said.insert(text).second) return;
  std::fprintf(stderr, "%s: ignoring Xft.dpi %s: not a density from %d to %d pixels per inch\n",
               posix::programName(posix::commandLine()).c_str(), quoted(text).c_str(), kMinDensity,
               kMaxDensity);
}

}  // namespace

int screenDensity(const Connection& c, bool fresh) {
  if (const auto text = xftDpiText(c, fresh)) {
    if (const auto density = parseDensity(*text)) return *density;
    sayIgnored(*text);
  }
  Display* d = c.display();
  return densityFromSize(DisplayHeight(d, c.screen()), DisplayHeightMM(d, c.screen()));
}

}  // namespace tk::x11
