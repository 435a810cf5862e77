/* A bare 50 ms timerfd wake-up loop: what twenty wake-ups a second cost on this machine
 * with nothing else done, the baseline for the idle figures. */
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <sys/timerfd.h>
#include <unistd.h>

int main(void) {
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (timer < 0) return 1;
  const struct itimerspec period = {{0, 50000000}, {0, 50000000}};
  if (timerfd_settime(timer, 0, &period, NULL) != 0) return 1;
  for (;;) {
    struct pollfd fd = {timer, POLLIN, 0};
    if (poll(&fd, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    uint64_t expirations;
    if (read(timer, &expirations, sizeof expirations) < 0 && errno != EAGAIN) return 1;
  }
}
