// The layer's operating-system part (os.h) on Windows. It is built into the layer's library,
// as os_posix.cpp is elsewhere, but lives here: this folder is the only code that includes
// the Win32 headers.
#include "win32.h"

#include <cstdint>

#include "toolkit/seam/errors.h"
#include "toolkit/seam/os.h"

namespace tk {

namespace {

std::wstring moduleFileName(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: try a larger buffer
  }
}

// The layer's paths are UTF-8 with "/" between the parts, as on every other system; "/"
// is a separator to Windows as well.
std::string layerPath(const std::wstring& path) {
  if (path.empty()) return {};
  const int size = static_cast<int>(path.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, path.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), size, out.data(), n, nullptr, nullptr);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string executablePath() {
  std::string path = layerPath(moduleFileName(nullptr));
  return path.empty() ? std::string("program") : path;
}

// The system's heap hands large blocks back by itself.
void prepareProcess() {}

CodeLocation locateCode(const void* address) {
  CodeLocation where{baseName(executablePath()), 0};
  HMODULE module = nullptr;
  if (address == nullptr ||
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(address), &module) == FALSE) {
    return where;
  }
  if (std::string name = baseName(layerPath(moduleFileName(module))); !name.empty()) {
    where.module = name;
  }
  where.offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module);
  return where;
}

}  // namespace tk
