// Preloaded into the program under test: the system refuses every timer, as
// it does when a process has run out of descriptors.
#include <cerrno>

extern "C" int timerfd_create(int /*clockid*/, int /*flags*/) {
  errno = EMFILE;
  return -1;
}
