// The screen as a person sees it, on any visual: pixels read back from the server and
// turned into the colours the default colour map shows for them. (The kit's snapshots
// decode pixels by the visual's masks, which colour-map visuals do not have.)
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "xtest.h"

namespace hostile {

class ScreenReader {
 public:
  explicit ScreenReader(const std::string& display);
  ~ScreenReader();
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // The client area of w as 0xRRGGBB, in root coordinates; nothing when w is gone.
  std::optional<xtest::Snapshot> client(xtest::WindowId w);
  // Whether the screen shows greys only (StaticGray and GrayScale).
  [[nodiscard]] bool grey() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hostile
