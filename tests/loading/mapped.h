// The files a running process has mapped, by name, from /proc/PID/maps.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace loading {

inline std::set<std::string> mappedFiles(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> names;
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    names.insert(path.substr(path.rfind('/') + 1));
  }
  return names;
}

// Whether one of the files is `name` or a version of it ("libX11.so.6" for "libX11.so").
inline bool maps(const std::set<std::string>& files, const std::string& name) {
  return std::any_of(files.begin(), files.end(), [&](const std::string& file) {
    return file == name || file.rfind(name + ".", 0) == 0;
  });
}

inline std::string listed(const std::set<std::string>& files) {
  std::ostringstream out;
  for (const std::string& f : files) out << " " << f;
  return out.str();
}

}  // namespace loading
