// The modules hold their backend's code and nothing of what the program holds: no function
// of the layer, no state of it. The program's layer is the one the loaded backend uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace loading {
namespace {

// The names a file's symbol table defines with the given nm types, the project's own only
// (mangled in namespace tk, function-local statics and their guards included).
std::set<std::string> ownSymbols(const std::string& file, const std::string& types) {
  const std::string command = std::string(NM) + " --defined-only --format=posix " + file;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::set<std::string> names;
  if (!pipe) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    std::string name, type;
    fields >> name >> type;
    const bool ours = name.rfind("_ZN2tk", 0) == 0 || name.rfind("_ZZN2tk", 0) == 0 ||
                      name.rfind("_ZGVZN2tk", 0) == 0;
    if (ours && type.size() == 1 && types.find(type[0]) != std::string::npos) names.insert(name);
  }
  return names;
}

TEST(Modules, HoldNothingThatTheProgramHolds) {
  // Weak definitions (inline functions, templates) may exist in both; they hold no state
  // and any copy does. Everything else the program defines must be the module's too.
  const std::set<std::string> program = ownSymbols(PROGRAM_FILE, "TtDdBbRr");
  ASSERT_FALSE(program.empty()) << "no symbols read from " << PROGRAM_FILE;
  for (const char* module : {X11_MODULE, WAYLAND_MODULE}) {
    const std::set<std::string> own = ownSymbols(module, "TtDdBbRrVvWwu");
    ASSERT_FALSE(own.empty()) << "no symbols read from " << module;
    std::string twice;
    for (const std::string& name : own) {
      if (program.count(name) != 0) twice += "\n  " + name;
    }
    EXPECT_TRUE(twice.empty()) << module << " holds what the program holds:" << twice;
  }
}

}  // namespace
}  // namespace loading
