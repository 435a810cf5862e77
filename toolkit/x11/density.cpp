#include "density.h"

#include "xlib.h"

#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "outside.h"
#include "process_info.h"
#include "properties.h"

namespace tk::x11 {

namespace {

// Xft.dpi as the resource database holds it, unparsed; nullopt when unset.
std::optional<std::string> xftDpiText(const Connection& c) {
  auto resources = readString(c, c.root(), XA_RESOURCE_MANAGER);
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
               programName(commandLine()).c_str(), quoted(text).c_str(), kMinDensity,
               kMaxDensity);
}

}  // namespace

int screenDensity(const Connection& c) {
  if (const auto text = xftDpiText(c)) {
    if (const auto density = parseDensity(*text)) return *density;
    sayIgnored(*text);
  }
  Display* d = c.display();
  return densityFromSize(DisplayHeight(d, c.screen()), DisplayHeightMM(d, c.screen()));
}

}  // namespace tk::x11
