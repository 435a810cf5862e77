// Outside text (an environment variable, a display name, a command line) fit for a message,
// so that escape sequences and line breaks in it never reach the terminal as they are.
#pragma once

#include <string>
#include <string_view>

namespace tk::posix {

// In double quotes, printable ASCII as it is, quotes and backslashes escaped, any other byte
// as \xNN, and cut after 64 bytes.
std::string quoted(std::string_view text);

}  // namespace tk::posix
