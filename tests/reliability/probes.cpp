/*
 * Takes figures from a running process in two ways: memory and CPU time through the xtest helpers,
 * and the counters that the preloaded library writes to standard error when signalled. Both signal
 * requests count the matching lines first, then signal and poll for a higher count, so an old line
 * does not pass for the answer.
 */
#include "probes.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace reliability {

using namespace std::chrono_literals;

std::optional<Memory> memoryOf(pid_t pid) {
  const auto rss = xtest::procStatus(pid, "VmRSS");
  if (!rss) return std::nullopt;
  // A missing RssAnon counts as 0; only a missing VmRSS gives no result.
  return Memory{*rss, xtest::procStatus(pid, "RssAnon").value_or(0)};
}

std::optional<double> cpuSecondsOf(pid_t pid) {
  const auto ticks = xtest::cpuTicksOf(pid);
  if (!ticks) return std::nullopt;
  return static_cast<double>(*ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::optional<double> cpuShareOver(pid_t pid, xtest::Duration span) {
  const auto before = cpuSecondsOf(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  const auto after = cpuSecondsOf(pid);
  // Measured, as the sleep may overrun `span`: 0.06 s of CPU over 3 s gives 0.02.
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  if (!before || !after) return std::nullopt;
  return (*after - *before) / wall.count();
}

int linesWith(const xtest::Program& program, const std::string& text) {
  std::istringstream in(program.stderrText());
  int n = 0;
  // Adds one per line, however often `text` occurs in it; an empty `text` counts every line.
  for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
  return n;
}

bool armAllocationFailure(xtest::Program& program) {
  // Without the library's handler, SIGUSR1 would by default end the process.
  const int before = linesWith(program, "inject: armed");
  ::kill(program.pid(), SIGUSR1);
  return xtest::pollUntil([&] { return linesWith(program, "inject: armed") > before; }, 10s);
}

std::optional<TimerCounts> timerCounts(xtest::Program& program) {
  const std::string tag = "inject: timer-reads ";
  const int before = linesWith(program, tag);
  ::kill(program.pid(), SIGUSR2);
  if (!xtest::pollUntil([&] { return linesWith(program, tag) > before; }, 10s)) {
    return std::nullopt;
  }
  std::istringstream in(program.stderrText());
  std::string last;
  for (std::string line; std::getline(in, line);) {
    if (line.find(tag) != std::string::npos) last = line;
  }
  std::istringstream fields(last.substr(last.find(tag) + tag.size()));
  TimerCounts c;
  std::string word;
  // `word` swallows the labels: "5 expirations 7 most 2 heap 4096" gives 5, 7, 2 and 4096.
  fields >> c.reads >> word >> c.expirations >> word >> c.most >> word >> c.heapBytes;
  if (!fields) return std::nullopt;
  return c;
}

}  // namespace reliability
