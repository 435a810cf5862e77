#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "errors.h"
#include "exit_codes.h"
#include "os.h"

namespace tk {

namespace {

std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A standard descriptor the launcher left closed would be taken by the next file or socket
// opened: the X connection as descriptor 2 would receive every line written to standard
// error as requests. Each closed one is given /dev/null instead.
void openClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so the lowest free one is fd itself.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened == fd) continue;
    if (opened >= 0) close(opened);
    throw Exception("the closed standard descriptor " + std::to_string(fd) +
                    " cannot be opened on /dev/null");
  }
}

bool ignoredNow(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

std::string executablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("program");
}

const std::vector<QuitSignal>& quitSignals() {
  // Read the first time, which prepareProcess makes the start of the process: nohup and a
  // shell's background jobs hand their signals down as ignored, and they mean it.
  static const std::vector<QuitSignal> live = [] {
    std::vector<QuitSignal> all{
        {SIGTERM, kExitClosed}, {SIGHUP, kExitClosed}, {SIGINT, kExitInterrupted}};
    std::erase_if(all, [](const QuitSignal& s) { return ignoredNow(s.number); });
    return all;
  }();
  return live;
}

void prepareProcess() {
  openClosedStandardDescriptors();
  quitSignals();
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
