// The error kinds the layer and the backends raise, and the two standard error texts built
// from them.
//
// Every error records the code address that raised it, so that the start-up box can name the
// module and the offset within it. The capture happens in each kind's own (never inlined)
// constructor: its return address is the raise site.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tk {

class Exception : public std::exception {
 public:
  [[gnu::noinline]] explicit Exception(std::string message)
      : Exception(std::move(message), __builtin_return_address(0)) {}
  Exception(std::string message, const void* raisedAt)
      : message_(std::move(message)), raisedAt_(raisedAt) {}

  [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }
  [[nodiscard]] const std::string& message() const { return message_; }
  [[nodiscard]] const void* raisedAt() const { return raisedAt_; }
  // The kind's name, as the start-up box shows it.
  [[nodiscard]] virtual const char* kind() const { return "Exception"; }

 private:
  std::string message_;
  const void* raisedAt_;
};

#define TK_ERROR_KIND(Name, Base)                                      \
  class Name : public Base {                                           \
   public:                                                             \
    [[gnu::noinline]] explicit Name(std::string message)               \
        : Base(std::move(message), __builtin_return_address(0)) {}     \
    Name(std::string message, const void* raisedAt)                    \
        : Base(std::move(message), raisedAt) {}                        \
    [[nodiscard]] const char* kind() const override { return #Name; } \
  }

// A stored description could not be read or applied.
TK_ERROR_KIND(EReadError, Exception);
// The system refused a resource: a timer, memory for pixels, a drawing resource.
TK_ERROR_KIND(EOutOfResources, Exception);
// Picture data that does not decode.
TK_ERROR_KIND(EInvalidGraphic, Exception);
// The windowing system failed: no display, a refused request.
TK_ERROR_KIND(EWindowSystemError, Exception);
// Unwinds without any report.
TK_ERROR_KIND(EAbort, Exception);

#undef TK_ERROR_KIND

// Where a code address lives: the module's file name (no directory) and the offset from the
// module's start. Unknown addresses give the executable's name and offset 0.
struct CodeLocation {
  std::string module;
  std::uintptr_t offset = 0;
};
CodeLocation locateCode(const void* address);

constexpr const char* kStartupBoxTitle = "Application Error";

// "Exception %s in module %s at %p.\r\n%s%s\r\n", cut to 1,023 characters.
std::string startupBoxText(const std::string& kind, const std::string& module,
                           std::uintptr_t offset, const std::string& message);
// The start-up box's text for any error object: the layer's kinds and foreign ones alike.
std::string startupBoxText(const std::exception& error);
// A box title is cut to 63 characters.
std::string boxTitle(const std::string& title);
// The message of the box for errors in handlers: "." appended when the message is not empty
// and its last character sorts above ".".
std::string handlerBoxText(const std::string& message);

}  // namespace tk
