// The little the layer and the backends need from the operating system itself, outside any
// window system.
#pragma once

#include <string>
#include <vector>

#include "errors.h"

namespace tk {

// The running executable's full path, or its name when the path cannot be had.
std::string executablePath();

// Settings of the process made once, before the program's own code runs, and before
// anything opens a file or a socket. Throws when the process cannot be made safe to run.
void prepareProcess();

// A signal that asks the program to end, and the exit code its normal shutdown gives.
struct QuitSignal {
  int number;
  int exitCode;
};
// The quit signals the backends answer with the normal shutdown: SIGTERM and SIGHUP (0) and
// SIGINT (130, as a shell reports it), except those the process inherited as ignored,
// which stay ignored. POSIX systems only.
const std::vector<QuitSignal>& quitSignals();

}  // namespace tk
