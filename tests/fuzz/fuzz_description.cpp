// libFuzzer target: the stored-description parser and the form reader, fed any text, each
// input read at the design density and at 144 pixels per inch, where the layout is scaled.
//
// Whatever the input, reading ends in a built form or in a read error whose message says
// what went wrong, and a failed read leaves no component and no running timer behind.
// Crashes, leaks and sanitizer reports are libFuzzer's to catch; the checks here abort on
// the wrong results it cannot see.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "form1_from_text.h"
#include "memory_backend.h"
#include "toolkit/application.h"
#include "toolkit/seam/errors.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "broken: %s %s\n", what, detail.c_str());
  std::abort();
}

bool startsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

testing_backend::MemoryBackend& backend() {
  static testing_backend::MemoryBackend* installed = [] {
    auto owned = std::make_unique<testing_backend::MemoryBackend>();
    auto* raw = owned.get();
    tk::Application->setBackend(std::move(owned));
    return raw;
  }();
  return *installed;
}

// One read at one screen density.
void readOnce(testing_backend::MemoryBackend& b, std::string_view text) {
  try {
    fuzzing::readAsForm1(text);
  } catch (const tk::EReadError& e) {
    const std::string& m = e.message();
    if (!startsWith(m, "Syntax error in form description at line ") &&
        !startsWith(m, "Error reading ") && !startsWith(m, "The description is of class ")) {
      broken("a read error that does not say where:", m);
    }
    if (!tk::Application->components().empty()) broken("a failed read left a component behind");
    if (!b.timers.empty()) broken("a failed read left a timer running");
    return;
  }
  tk::Application->destroyForms();
  if (!b.timers.empty()) broken("destroying the form left a timer running");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_backend::MemoryBackend& b = backend();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // At the design density nothing is scaled; at 144 pixels per inch everything is.
  for (int density : {96, 144}) {
    b.density = density;
    readOnce(b, text);
  }
  return 0;
}
