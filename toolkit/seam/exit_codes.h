// The exit codes the process ends with, whoever ends it: the layer after its loop or a
// start-up error, the loop's quit signals, a backend that loses its display. Kept in one
// place so that a launcher, the manual and the tests are told one thing.
#pragma once

namespace tk {

inline constexpr int kExitClosed = 0;           // the window closed, SIGTERM or SIGHUP
inline constexpr int kExitInterrupted = 128 + 2;  // SIGINT, as a shell reports it
inline constexpr int kExitStartupError = 1;
inline constexpr int kExitLostDisplay = 1;       // the X server or the compositor went away
inline constexpr int kExitWindowDestroyed = 1;   // another client destroyed the window

struct ExitCodeEntry {
  const char* reason;
  int code;
};
inline constexpr ExitCodeEntry kExitCodes[] = {
    {"closed", kExitClosed},
    {"interrupted", kExitInterrupted},
    {"start-up error", kExitStartupError},
    {"lost display", kExitLostDisplay},
    {"window destroyed", kExitWindowDestroyed},
};

}  // namespace tk
