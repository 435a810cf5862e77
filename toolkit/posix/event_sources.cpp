/*
 * Turns periodic timers and quit signals into descriptors that a loop can poll, and the ready ones
 * into Event records. A round runs addPollFds, waitForInput, noteReady with the index where these
 * descriptors start, then take until it returns false. noteReady relies on addPollFds having put
 * the quit descriptor first, when there is one, with only the timers behind it. Readiness just
 * says how many reads are worth trying; the reads themselves decide what take reports.
 */
#include "event_sources.h"

#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "toolkit/seam/os.h"

namespace tk::posix {

TimerSet::~TimerSet() {
  for (auto& [id, fd] : fds_) close(fd);
}

TimerId TimerSet::add(unsigned intervalMs) {
  // Through libc's symbol, so that a preloaded library can make it fail.
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) return 0;
  // A zero it_value would disarm the timer, so an interval of 0 becomes 1 ms. 1500 ms is split
  // into 1 s and 500000000 ns.
  const unsigned ms = intervalMs == 0 ? 1 : intervalMs;
  itimerspec request{};
  request.it_interval.tv_sec = static_cast<time_t>(ms / 1000);
  request.it_interval.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  request.it_value = request.it_interval;
  if (timerfd_settime(fd, 0, &request, nullptr) != 0) {
    close(fd);
    return 0;
  }
  const TimerId id = nextId_++;
  fds_.emplace(id, fd);
  return id;
}

void TimerSet::remove(TimerId timer) {
  if (auto it = fds_.find(timer); it != fds_.end()) {
    close(it->second);
    fds_.erase(it);
  }
}

TimerId TimerSet::takeExpired() {
  if (fds_.empty()) return 0;
  // Start after the timer taken last, wrapping around.
  auto start = fds_.upper_bound(lastTaken_);
  // With timers 1, 2 and 3 and 2 taken last, the tries go 3, 1, 2. The descriptors are
  // non-blocking, so a timer that is not due fails its read at once; a successful read resets the
  // count.
  for (std::size_t n = 0; n < fds_.size(); ++n, ++start) {
    if (start == fds_.end()) start = fds_.begin();
    std::uint64_t expirations = 0;
    if (read(start->second, &expirations, sizeof expirations) == sizeof expirations &&
        expirations > 0) {
      lastTaken_ = start->first;
      return start->first;
    }
  }
  return 0;
}

void TimerSet::addPollFds(std::vector<pollfd>& fds) const {
  for (const auto& [id, fd] : fds_) fds.push_back(pollfd{fd, POLLIN, 0});
}

QuitSignals::QuitSignals() {
  sigset_t quit;
  sigemptyset(&quit);
  for (const QuitSignal& s : quitSignals()) sigaddset(&quit, s.number);
  pthread_sigmask(SIG_BLOCK, &quit, &previous_);
  fd_ = signalfd(-1, &quit, SFD_NONBLOCK | SFD_CLOEXEC);
  // Blocked signals that nobody reads would make the program deaf to them; without the fd
  // they keep their default action, which ends the process.
  if (fd_ < 0) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

QuitSignals::~QuitSignals() {
  if (fd_ >= 0) {
    // A signal nobody took any more must not kill the process once unblocked: whoever
    // destroys the backend is already on the way out.
    while (takeQuitCode()) {
    }
    close(fd_);
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

std::optional<int> QuitSignals::takeQuitCode() {
  if (fd_ < 0) return std::nullopt;
  signalfd_siginfo info{};
  if (read(fd_, &info, sizeof info) != sizeof info) return std::nullopt;
  for (const QuitSignal& s : quitSignals()) {
    if (static_cast<int>(info.ssi_signo) == s.number) return s.exitCode;
  }
  // Still an engaged optional: callers test for presence, so code 0 counts as a quit too.
  return 0;
}

bool QuitSignals::pending() const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

void LoopSources::addPollFds(std::vector<pollfd>& fds) const {
  if (quit_.fd() >= 0) fds.push_back(pollfd{quit_.fd(), POLLIN, 0});
  timers_.addPollFds(fds);
}

void LoopSources::noteReady(const std::vector<pollfd>& fds, std::size_t first) {
  std::size_t i = first;
  if (quit_.fd() >= 0 && i < fds.size()) quitReady_ = (fds[i++].revents & POLLIN) != 0;
  timersReady_ = 0;
  for (; i < fds.size(); ++i) timersReady_ += (fds[i].revents & POLLIN) != 0 ? 1 : 0;
}

void LoopSources::lookAgain() {
  quitReady_ = true;
  timersReady_ = kAllTimers;
}

bool LoopSources::take(Event& event) {
  if (quitReady_) {
    quitReady_ = false;
    if (auto code = quit_.takeQuitCode()) {
      event = Event{};
      event.kind = Event::Kind::Quit;
      event.code = *code;
      return true;
    }
  }
  // Each pass spends one ready count on one tick. A zero from takeExpired clears the rest, which
  // is how the huge count set by lookAgain ends without a billion tries.
  while (timersReady_ > 0) {
    --timersReady_;
    if (const TimerId timer = timers_.takeExpired(); timer != 0) {
      event = Event{};
      event.kind = Event::Kind::Timer;
      event.timer = timer;
      return true;
    }
    timersReady_ = 0;
  }
  return false;
}

bool waitForInput(std::vector<pollfd>& fds, int timeoutMs) {
  for (auto& p : fds) p.revents = 0;
  while (poll(fds.data(), fds.size(), timeoutMs) < 0) {
    if (errno != EINTR) return true;
  }
  // Index 0 is read unconditionally, so fds must never be empty.
  return (fds[0].revents & (POLLHUP | POLLERR)) == 0;
}

}  // namespace tk::posix
