#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>

#include "errors.h"
#include "os.h"

namespace tk {

namespace {
std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

std::string executablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("program");
}

void prepareProcess() {
  // Pixel stores come and go with every resize, and a maximised window's is megabytes. By
  // default the allocator raises its mmap threshold after freeing one, so later stores land
  // on the heap and fragment it; a fixed threshold sends every large store to mmap and
  // gives it back whole when it is freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

CodeLocation locateCode(const void* address) {
  Dl_info info{};
  CodeLocation where{baseName(executablePath()), 0};
  if (address == nullptr || ::dladdr(address, &info) == 0) return where;
  // The main executable has an empty name in dladdr's answer on some systems.
  if (info.dli_fname != nullptr && info.dli_fname[0] != '\0') where.module = baseName(info.dli_fname);
  where.offset = reinterpret_cast<std::uintptr_t>(address) -
                 reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  return where;
}

}  // namespace tk
