/*
 * Builds the bounded texts of the error boxes. The start-up text for an error object takes kind,
 * module and offset from the layer's own exceptions; any other exception gets its demangled type
 * name, the executable's name and offset 0. Both routes end in the same formatter.
 */
#include "errors.h"

#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tk {

namespace {

std::string cut(std::string s, std::size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

}  // namespace

std::string startupBoxText(const std::string& kind, const std::string& module,
                           std::uintptr_t offset, const std::string& message) {
  char address[32];
  // Pads to at least eight digits: offset 0x1A2B prints as 00001A2B.
  std::snprintf(address, sizeof address, "%08llX", static_cast<unsigned long long>(offset));
  bool needsDot = !message.empty() && message.back() != '.';
  std::string text = "Exception " + kind + " in module " + module + " at " + address + ".\r\n" +
                     message + (needsDot ? "." : "") + "\r\n";
  return cut(std::move(text), 1023);
}

std::string startupBoxText(const std::exception& error) {
  if (const auto* e = dynamic_cast<const Exception*>(&error)) {
    CodeLocation where = locateCode(e->raisedAt());
    return startupBoxText(e->kind(), where.module, where.offset, e->message());
  }
  // A foreign error object: name its type as the compiler spells it.
  int status = 0;
  const char* mangled = typeid(error).name();
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. On failure the
  // mangled name is shown instead.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string kind = status == 0 && demangled ? demangled.get() : mangled;
  return startupBoxText(kind, locateCode(nullptr).module, 0, error.what());
}

std::string boxTitle(const std::string& title) { return cut(title, 63); }

std::string handlerBoxText(const std::string& message) {
  // "Failed" gains a dot, "Failed!" does not, since '!' sorts below '.'. The unsigned cast makes
  // bytes from 0x80 up count as above it.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace tk
