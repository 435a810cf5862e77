// The program's main block, run with the platform's backend and its start-up error funnel.
// Kept apart from the application object so that the layer's tests, which bring a backend
// of their own, never link the platform's.
#include <stdexcept>

#include "application.h"
#include "toolkit/seam/errors.h"
#include "toolkit/seam/exit_codes.h"
#include "toolkit/seam/os.h"

namespace tk {

int RunProgram(const std::function<void()>& mainBlock, const PlatformOptions& options) {
  try {
    prepareProcess();
    Application->setBackend(createPlatformBackend(options));
    mainBlock();
    int code = Application->exitCode();
    Application->reset();
    return code;
  } catch (const std::exception& e) {
    Application->ShowStartupError(e);
  } catch (...) {
    Application->ShowStartupError(std::runtime_error("Unknown error"));
  }
  Application->reset();
  return kExitStartupError;
}

}  // namespace tk
