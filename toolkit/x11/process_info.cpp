#include "process_info.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>

#include "toolkit/os.h"

namespace tk::x11 {

std::vector<std::string> commandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
std::string fileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

std::string programName(const std::vector<std::string>& arguments) {
  std::string name = arguments.empty() ? std::string() : fileName(arguments.front());
  // A launcher may pass no argv[0] at all: the file that runs still has a name.
  return name.empty() ? fileName(executablePath()) : name;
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
