/*
 * Runs a program under callgrind, has its counters zeroed or dumped while it runs, and turns a
 * dump's text into totals per function. A measurement calls zero(), lets the program work, then
 * calls dump(), which asks for the next numbered output file and reads it back through
 * parseProfile. The methods of Profile then sum its maps over lists of exact function names.
 */
#include "callgrind.h"

#include <sys/wait.h>

#include <fstream>
#include <stdexcept>

namespace bench {

namespace {

// Callgrind names the second and deeper levels of a recursion "name'2".
std::string withoutRecursionLevel(std::string name) {
  const std::size_t quote = name.rfind('\'');
  // Only a quote followed by nothing but digits is cut: "walk'2" becomes "walk", while a name
  // ending in a bare quote stays whole.
  if (quote != std::string::npos && quote + 1 < name.size() &&
      name.find_first_not_of("0123456789", quote + 1) == std::string::npos) {
    name.erase(quote);
  }
  return name;
}

}  // namespace

std::uint64_t Profile::callsTo(const std::vector<std::string>& names) const {
  std::uint64_t total = 0;
  for (const std::string& name : names) {
    // A name absent from the dump adds nothing, and one listed twice is counted twice.
    if (const auto it = calls.find(name); it != calls.end()) total += it->second;
  }
  return total;
}

std::uint64_t Profile::inclusiveOf(const std::vector<std::string>& names) const {
  std::uint64_t total = 0;
  for (const std::string& name : names) {
    if (const auto it = inclusive.find(name); it != inclusive.end()) total += it->second;
  }
  return total;
}

std::uint64_t Profile::waits() const {
  return callsTo({"poll", "ppoll", "epoll_wait", "epoll_pwait", "select", "pselect"});
}

std::uint64_t Profile::allocations() const {
  // operator new calls malloc, so counting it too would count its allocations twice.
  return callsTo({"malloc", "calloc", "realloc", "aligned_alloc", "posix_memalign", "memalign"});
}

std::uint64_t Profile::socketWrites() const {
  return callsTo({"writev", "sendmsg", "send", "write"});
}

Profile parseProfile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("no callgrind output at " + path);
  Profile profile;
  std::string line;
  std::string callee;
  // The callee and this flag carry state from line to line. After "cfn=walk'2", "calls=3 120" and
  // "45 900", walk gains 3 calls and 900 inclusive instructions; entries add up because a function
  // appears once per call site.
  bool callCostNext = false;
  while (std::getline(in, line)) {
    if (callCostNext) {
      // The line after "calls=" holds the call's position and its inclusive cost.
      callCostNext = false;
      const std::size_t space = line.find_last_of(' ');
      if (space != std::string::npos) profile.inclusive[callee] += std::stoull(line.substr(space + 1));
    } else if (line.rfind("summary:", 0) == 0) {
      profile.instructions = std::stoull(line.substr(8));
    } else if (line.rfind("cfn=", 0) == 0) {
      callee = withoutRecursionLevel(line.substr(4));
    } else if (line.rfind("calls=", 0) == 0 && !callee.empty()) {
      profile.calls[callee] += std::stoull(line.substr(6));
      callCostNext = true;
    }
  }
  return profile;
}

CallgrindRun::CallgrindRun(const std::string& program, const std::string& display,
                           const std::string& dir)
    : outFile_(dir + "/callgrind.out") {
  // Uncompressed strings keep the full name on every "cfn=" line; otherwise repeats would be bare
  // numbers that parseProfile takes for names.
  process_ = std::make_unique<Process>(
      std::vector<std::string>{"/usr/bin/valgrind", "--tool=callgrind",
                               "--callgrind-out-file=" + outFile_, "--compress-strings=no",
                               "--compress-pos=no", program},
      display, dir + "/valgrind.log");
}

void CallgrindRun::control(const std::string& option) {
  // callgrind_control reaches the process through vgdb, which wakes it even while it
  // sleeps in a system call.
  const std::string pidText = std::to_string(process_->pid());
  Process tool({"/usr/bin/callgrind_control", option, pidText}, {});
  const auto deadline = Clock::now() + Seconds(30);
  while (tool.running()) {
    if (Clock::now() > deadline) throw std::runtime_error("callgrind_control " + option + " hung");
    sleepFor(Seconds(0.005));
  }
}

void CallgrindRun::zero() { control("-z"); }

Profile CallgrindRun::dump() {
  control("-d");
  // Callgrind numbers its dumps from 1, so this count must advance once per dump, after control()
  // has returned without throwing.
  ++dumps_;
  return parseProfile(outFile_ + "." + std::to_string(dumps_));
}

}  // namespace bench
