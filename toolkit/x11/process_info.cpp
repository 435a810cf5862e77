/*
 * Reads the process's own argument list back from the kernel and derives a name and a starting
 * show state from it. The list from commandLine feeds programName and showStateFromArguments, and
 * className works on a name already found. No state is kept between calls, and a failed system
 * call gives an empty or shortened result instead of an error.
 */
#include "process_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tk::x11 {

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
        // End of file, or an error other than an interrupted read, ends the loop; what was read so
        // far is still split.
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
    // Empty arguments survive: "a\0\0b\0" gives "a", "" and "b", and the last NUL adds no fourth
    // item.
    start = end + 1;
  }
  return arguments;
}

std::string programName(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return "hover";
  const std::string& path = arguments.front();
  const auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? "hover" : name;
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
    // No break, so the last of the two switches wins.
    if (arguments[i] == "-iconic") state = ShowState::Minimized;
    if (arguments[i] == "-maximized") state = ShowState::Maximized;
  }
  return state;
}

std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace tk::x11
