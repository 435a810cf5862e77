// The loop's sources other than the display connection: periodic timers and termination signals,
// each a file descriptor so that one poll() waits for all of them.
#pragma once

#include <poll.h>
#include <signal.h>

#include <map>
#include <optional>
#include <vector>

#include "toolkit/seam/backend.h"

namespace tk::posix {

class TimerSet {
 public:
  TimerSet() = default;
  ~TimerSet();
  TimerSet(const TimerSet&) = delete;
  TimerSet& operator=(const TimerSet&) = delete;

  // A CLOCK_MONOTONIC timerfd firing every intervalMs; 0 when the system refuses one.
  TimerId add(unsigned intervalMs);
  void remove(TimerId timer);
  // A timer that expired since it was last taken, once however many periods passed: the
  // timerfd keeps its phase and counts the misses, which fold into this one tick. Timers
  // take turns. 0 when none is due.
  TimerId takeExpired();
  void addPollFds(std::vector<pollfd>& fds) const;

 private:
  std::map<TimerId, int> fds_;
  TimerId nextId_ = 1;
  TimerId lastTaken_ = 0;
};

// The quit signals (tk::quitSignals: SIGTERM, SIGHUP and SIGINT unless inherited as
// ignored), blocked for the life of the object and read from a signalfd. Threads created
// afterwards inherit the blocked mask, so the signals always reach the fd.
class QuitSignals {
 public:
  QuitSignals();
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  [[nodiscard]] int fd() const { return fd_; }
  // The exit code for a pending signal, as tk::quitSignals gives it.
  std::optional<int> takeQuitCode();
  // True if a signal waits, without taking it.
  [[nodiscard]] bool pending() const;

 private:
  sigset_t previous_{};
  int fd_ = -1;
};

// The quit signals and the timers as a backend's loop takes them, after the display's own
// events: a pending quit first, then one due timer, each only when the last poll found its
// descriptor ready, so an idle wake-up reads nothing it need not.
class LoopSources {
 public:
  // Appends the descriptors to poll after the display's.
  void addPollFds(std::vector<pollfd>& fds) const;
  // What the poll found, the sources' descriptors starting at fds[first].
  void noteReady(const std::vector<pollfd>& fds, std::size_t first);
  // Everything may be waiting, as after a loop of someone else's (a modal box).
  void lookAgain();
  // A Quit or a Timer event, if one is due.
  bool take(Event& event);
  [[nodiscard]] int quitFd() const { return quit_.fd(); }
  QuitSignals& quitSignals() { return quit_; }
  TimerId addTimer(unsigned intervalMs) { return timers_.add(intervalMs); }
  void removeTimer(TimerId timer) { timers_.remove(timer); }

 private:
  static constexpr int kAllTimers = 1 << 30;
  QuitSignals quit_;
  TimerSet timers_;
  bool quitReady_ = true;  // before the first poll anything may be waiting
  int timersReady_ = kAllTimers;
};

// Sleeps until one of fds is ready or timeoutMs pass (-1: no limit), retrying on EINTR.
// Returns false when fds[0], the display connection, hung up or failed.
[[nodiscard]] bool waitForInput(std::vector<pollfd>& fds, int timeoutMs = -1);

}  // namespace tk::posix
