#include "process_info.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>

namespace tk::posix {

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

}  // namespace tk::posix
