// Text at the edge of the Win32 API: the layer speaks UTF-8, the system UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "win32.h"

namespace tk::win32 {

// Invalid UTF-8 becomes U+FFFD, as the system converts it.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// The system's text for an error code from GetLastError, without the trailing line end.
std::string errorText(DWORD code);

}  // namespace tk::win32
