// What the reliability tests read from outside the program under test: its memory and CPU
// time from /proc, and the counters of the preloaded fault library from its standard error.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "xtest.h"

namespace reliability {

// Resident memory in KiB: all of it, and its anonymous part (heap and stacks).
struct Memory {
  long rssKiB = 0;
  long anonKiB = 0;
};
std::optional<Memory> memoryOf(pid_t pid);

// User plus system CPU time used so far, in seconds.
std::optional<double> cpuSecondsOf(pid_t pid);

// The CPU share (0..1) the process uses while the caller waits `span`.
std::optional<double> cpuShareOver(pid_t pid, xtest::Duration span);

// The preloaded fault library (inject_faults.cpp): the next allocation of a picture's
// graphic fails. Returns once the library has confirmed it.
bool armAllocationFailure(xtest::Program& program);

struct TimerCounts {
  std::uint64_t reads = 0;        // successful reads of the timer: ticks taken by the loop
  std::uint64_t expirations = 0;  // periods that passed
  std::uint64_t most = 0;         // the most periods one read returned
  std::uint64_t heapBytes = 0;    // held from the allocator
};
std::optional<TimerCounts> timerCounts(xtest::Program& program);

// How many lines of the program's standard error contain `text`.
int linesWith(const xtest::Program& program, const std::string& text);

}  // namespace reliability
