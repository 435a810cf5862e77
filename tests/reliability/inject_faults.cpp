// Preloaded into the program under test to make its faults happen on cue, and to show what
// its timer does while they are handled.
//
// Allocation: SIGUSR1 arms a single refusal, of one of two kinds.
//   - By default it is spent on the first allocation of a picture's graphic object's size
//     made while a timer tick is being handled, that is, after a read of the timer that
//     returned expirations and before the loop looks at the X connection or the timer
//     again or goes to sleep. The only thing a tick allocates is the copy of the picture it assigns, so
//     this is the switch failing for want of memory, and nothing else. The tests still
//     check the consequence rather than trust the trigger: a refusal anywhere else would
//     let the switch through.
//   - With INJECT_REFUSE_LARGE=N in the environment it is spent on the N-th allocation of
//     at least 64 KiB after the signal: a pixel store that a bigger window would need.
//
// Timer: every successful read of a timerfd is counted, with the expirations it returned
// and the most that one read ever returned. SIGUSR2 writes
// "timer-reads R expirations E most M heap H" to standard error, H being the bytes the
// allocator has handed out and not had back (what the program holds, without the
// allocator's own slack).
//
// Every report is one write(2) line starting with "inject:", so the test can find it in
// the program's standard error.
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "toolkit/graphics.h"

namespace {

constexpr std::size_t kGraphicSize = sizeof(tk::TPNGGraphic);

constexpr std::size_t kLarge = std::size_t{64} << 10;

std::atomic<bool> refuseArmed{false};
int largeAfterArming = 0;  // 0: refuse the graphic instead
std::atomic<int> largeLeft{0};
std::atomic<bool> inTick{false};
std::atomic<int> timerFd{-1};
std::atomic<std::uint64_t> timerReads{0};
std::atomic<std::uint64_t> expirations{0};
std::atomic<std::uint64_t> mostInOneRead{0};

// Async-signal-safe: no stdio, no allocation.
void say(const char* const* parts, std::size_t count) {
  char line[256];
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    for (const char* p = parts[i]; *p != '\0' && n < sizeof line - 1; ++p) line[n++] = *p;
  }
  line[n++] = '\n';
  if (::write(STDERR_FILENO, line, n) < 0) {
    // nowhere left to say it
  }
}

const char* decimal(std::uint64_t v, char (&buffer)[24]) {
  char* p = buffer + sizeof buffer - 1;
  *p = '\0';
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return p;
}

void onArm(int) {
  if (largeAfterArming > 0) largeLeft = largeAfterArming;
  else refuseArmed = true;
  const char* parts[] = {"inject: armed"};
  say(parts, 1);
}

std::atomic<bool> reportDue{false};

// mallinfo2 takes the allocator's lock, which the signal may have interrupted, so the
// report waits until the loop goes to sleep again: the signal has just woken it from
// poll(), which it calls again at once.
void onReport(int) { reportDue = true; }

void report() {
  const struct mallinfo2 heap = ::mallinfo2();
  char r[24], e[24], m[24], h[24];
  const char* parts[] = {"inject: timer-reads ", decimal(timerReads, r), " expirations ",
                         decimal(expirations, e), " most ", decimal(mostInOneRead, m),
                         " heap ", decimal(heap.uordblks + heap.hblkhd, h)};
  say(parts, 8);
}

// Where the executable's own code and data are mapped: the first object the loader lists.
std::uintptr_t programStart = 0;
std::uintptr_t programEnd = 0;

bool fromTheProgram(const void* caller) {
  const auto at = reinterpret_cast<std::uintptr_t>(caller);
  return at >= programStart && at < programEnd;
}

int noteProgram(struct dl_phdr_info* info, std::size_t, void*) {
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    const std::uintptr_t end = start + segment.p_memsz;
    if (programStart == 0 || start < programStart) programStart = start;
    if (end > programEnd) programEnd = end;
  }
  return 1;  // the executable alone
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

[[gnu::constructor]] void install() {
  ::dl_iterate_phdr(noteProgram, nullptr);
  if (const char* n = std::getenv("INJECT_REFUSE_LARGE")) largeAfterArming = std::atoi(n);
  struct sigaction sa {};
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = onArm;
  ::sigaction(SIGUSR1, &sa, nullptr);
  sa.sa_handler = onReport;
  ::sigaction(SIGUSR2, &sa, nullptr);
}

}  // namespace

extern "C" int timerfd_create(int clockid, int flags) {
  static const auto real = next<int (*)(int, int)>("timerfd_create");
  const int fd = real(clockid, flags);
  if (fd >= 0) timerFd = fd;
  return fd;
}

extern "C" int close(int fd) {
  static const auto real = next<int (*)(int)>("close");
  int expected = fd;
  timerFd.compare_exchange_strong(expected, -1);
  return real(fd);
}

extern "C" ssize_t read(int fd, void* buffer, std::size_t size) {
  static const auto real = next<ssize_t (*)(int, void*, std::size_t)>("read");
  const ssize_t n = real(fd, buffer, size);
  if (fd != timerFd) return n;
  inTick = n == static_cast<ssize_t>(sizeof(std::uint64_t));
  if (inTick) {
    std::uint64_t count = 0;
    std::memcpy(&count, buffer, sizeof count);
    ++timerReads;
    expirations += count;
    std::uint64_t most = mostInOneRead;
    while (count > most && !mostInOneRead.compare_exchange_weak(most, count)) {
    }
  }
  return n;
}

// A tick ends when the loop next looks at the X connection or goes to sleep.
extern "C" int XPending(void* display) {
  static const auto real = next<int (*)(void*)>("XPending");
  inTick = false;
  return real(display);
}

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
  static const auto real = next<int (*)(struct pollfd*, nfds_t, int)>("poll");
  inTick = false;
  if (reportDue.exchange(false)) report();
  return real(fds, count, timeout);
}

// The program links the C++ runtime in, so its operator new is its own copy, bound inside
// the executable where no preloaded library can replace it; but that copy takes its memory
// from malloc, which can be. A refusal is spent only on a block the executable itself asks
// for (its operator new), never on one of a library's, and the program's own runtime then
// throws std::bad_alloc as it would for want of memory.
extern "C" void* __libc_malloc(std::size_t size);

extern "C" void* malloc(std::size_t size) {
  if (fromTheProgram(__builtin_return_address(0))) {
    const bool refuse = size >= kLarge
                            ? largeLeft > 0 && --largeLeft == 0
                            : size == kGraphicSize && inTick && refuseArmed.exchange(false);
    if (refuse) {
      char s[24];
      const char* parts[] = {"inject: refused an allocation of ", decimal(size, s), " bytes"};
      say(parts, 3);
      errno = ENOMEM;
      return nullptr;
    }
  }
  return __libc_malloc(size);
}
