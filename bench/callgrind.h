// Instruction counts from callgrind: a program run under valgrind, whose counters are
// zeroed and dumped around a stretch of steady state, so start-up never enters the figures.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace bench {

// One dump: the instructions executed since the last zero, and how often each function
// was called in that time.
struct Profile {
  std::uint64_t instructions = 0;
  std::map<std::string, std::uint64_t> calls;
  // Instructions spent inside calls to each function, the functions it called included.
  std::map<std::string, std::uint64_t> inclusive;

  [[nodiscard]] std::uint64_t callsTo(const std::vector<std::string>& names) const;
  [[nodiscard]] std::uint64_t inclusiveOf(const std::vector<std::string>& names) const;
  // Waits in the event loop: with nothing else happening, one per timer tick.
  [[nodiscard]] std::uint64_t waits() const;
  [[nodiscard]] std::uint64_t allocations() const;
  // Writes to the X connection: each one is at least one request.
  [[nodiscard]] std::uint64_t socketWrites() const;
};

Profile parseProfile(const std::string& path);

class CallgrindRun {
 public:
  CallgrindRun(const std::string& program, const std::string& display, const std::string& dir);
  [[nodiscard]] pid_t pid() const { return process_->pid(); }
  void zero();
  Profile dump();
  void stop() { process_->terminate(); }

 private:
  void control(const std::string& option);
  std::string outFile_;
  int dumps_ = 0;
  std::unique_ptr<Process> process_;
};

}  // namespace bench
