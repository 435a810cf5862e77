/*
 * Keeps the scale and mode of each output and converts between logical and buffer pixels.
 * Announced values wait in an output's pending fields until done() takes them over together; until
 * its first done() an output counts as scale 1 with an empty mode.
 */
#include "output_scale.h"

#include <algorithm>
#include <cmath>

namespace tk::wayland {

int saneScale(std::int32_t announced) {
  return static_cast<int>(std::clamp<std::int32_t>(announced, 1, kMaxScale));
}

void OutputScales::announce(OutputKey output, std::int32_t scale) {
  outputs_[output].pending = saneScale(scale);
}

void OutputScales::announceMode(OutputKey output, std::int32_t width, std::int32_t height) {
  // A mode is the compositor's word too: kept only when it could be a screen.
  constexpr std::int32_t kMaxSide = 1 << 16;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
  outputs_[output].pendingMode = Size{width, height};
}

bool OutputScales::done(OutputKey output) {
  auto it = outputs_.find(output);
  if (it == outputs_.end()) return false;
  it->second.mode = it->second.pendingMode;
  // The mode is already taken over here, so a change of mode alone still returns false.
  if (it->second.scale == it->second.pending) return false;
  it->second.scale = it->second.pending;
  return true;
}

Size OutputScales::largestMode() const {
  Size best;
  for (const auto& [key, output] : outputs_) {
    // Widened first: 65536 x 65536 passes announceMode() but overflows 32 bits.
    if (static_cast<long long>(output.mode.width) * output.mode.height >
        static_cast<long long>(best.width) * best.height) {
      best = output.mode;
    }
  }
  return best;
}

void OutputScales::remove(OutputKey output) { outputs_.erase(output); }

int OutputScales::scaleFor(const std::set<OutputKey>& on) const {
  int best = 0;
  for (OutputKey key : on) {
    if (auto it = outputs_.find(key); it != outputs_.end()) best = std::max(best, it->second.scale);
  }
  // Known outputs have at least scale 1, so 0 means the set held none of them.
  if (best > 0) return best;
  for (const auto& [key, output] : outputs_) best = std::max(best, output.scale);
  return best > 0 ? best : 1;
}

int toBuffer(double logical, int scale) {
  // Floor, not truncation: -0.5 at scale 1 becomes -1 and stays outside the left edge.
  const double v = std::floor(logical * scale);
  // Far outside any surface; only the sign and "outside" matter there.
  return static_cast<int>(std::clamp(v, -1e8, 1e8));
}

Size toBuffer(Size logical, int scale) {
  return Size{logical.width * scale, logical.height * scale};
}

Size toLogical(Size buffer, int scale) {
  const int s = std::max(1, scale);
  // 101 buffer pixels at scale 2 give (101 + 1) / 2 = 51.
  return Size{(buffer.width + s - 1) / s, (buffer.height + s - 1) / s};
}

}  // namespace tk::wayland
