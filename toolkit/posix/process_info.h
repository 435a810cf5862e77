// What a backend learns about its own process: the command line the launcher passed, the
// program's name for window identities and for messages, the host name.
#pragma once

#include <string>
#include <vector>

#include "toolkit/seam/backend.h"

namespace tk::posix {

// argv as the kernel recorded it (/proc/self/cmdline); empty if unreadable.
std::vector<std::string> commandLine();

// The file name of argv[0] without its directory, if it is fit to print: no longer than a
// file name can be, UTF-8, without control characters. Otherwise the executable's own file
// name, if that is fit; otherwise "program".
std::string programName(const std::vector<std::string>& arguments);

// WM_CLASS res_class: the name with its first letter upper-cased (hover -> Hover).
std::string className(const std::string& programName);

// The toolkit options a launcher may pass: each asks for a start-up show state.
struct LaunchOption {
  const char* spelling;
  ShowState state;
};
inline constexpr LaunchOption kLaunchOptions[] = {
    {"-iconic", ShowState::Minimized},
    {"-maximized", ShowState::Maximized},
};

// The launcher's request among the toolkit options; the last of them wins and anything
// else is not ours. arguments[0] is the program itself.
ShowState showStateFromArguments(const std::vector<std::string>& arguments);

std::string hostName();

}  // namespace tk::posix
