// The little the layer needs from the operating system itself, outside any window system.
#pragma once

#include <string>

#include "errors.h"

namespace tk {

// The running executable's full path, or its name when the path cannot be had.
std::string executablePath();

// Settings of the process made once, before the program's own code runs.
void prepareProcess();

}  // namespace tk
