#include "process_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "toolkit/seam/os.h"

namespace tk::posix {

std::vector<std::string> commandLine() {
  // With plain system calls: a file stream would set up the C++ runtime's locales, which
  // touches more of the runtime's pages than everything else the program does with it.
  std::string raw;
  if (const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC); fd >= 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        raw.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    close(fd);
  }
  std::vector<std::string> arguments;
  std::string::size_type start = 0;
  while (start < raw.size()) {
    auto end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    arguments.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

namespace {

// A file name fit for WM_CLASS and the start of a message: at most NAME_MAX bytes of UTF-8
// without control characters, so that a launcher's argv[0] cannot put escape sequences or
// lines of its own into what the program prints.
bool plausibleName(const std::string& name) {
  if (name.empty() || name.size() > NAME_MAX) return false;
  for (std::size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7f) return false;
      ++i;
      continue;
    }
    const std::size_t length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 ? 2 : 0;
    if (length == 0 || b > 0xf4 || i + length > name.size()) return false;
    unsigned code = b & (0x7fU >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3fU);
    }
    // Overlong forms, surrogates, beyond U+10FFFF, and the C1 controls.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
        (code >= 0xd800 && code <= 0xdfff) || (code >= 0x80 && code <= 0x9f))
      return false;
    i += length;
  }
  return true;
}

std::string fileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string programName(const std::vector<std::string>& arguments) {
  // A launcher may pass no argv[0], or one unfit to print: the file that runs still has a
  // name, and a file that cannot be named is called by what it is.
  if (!arguments.empty()) {
    if (std::string name = fileName(arguments.front()); plausibleName(name)) return name;
  }
  if (std::string name = fileName(executablePath()); plausibleName(name)) return name;
  return "program";
}

std::string className(const std::string& programName) {
  std::string name = programName;
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') {
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
  }
  return name;
}

ShowState showStateFromArguments(const std::vector<std::string>& arguments) {
  ShowState state = ShowState::Normal;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    for (const LaunchOption& option : kLaunchOptions) {
      if (arguments[i] == option.spelling) state = option.state;
    }
  }
  return state;
}

std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace tk::posix
