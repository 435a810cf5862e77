/*
 * Keeps each output's announced scale and mode, picks a window's scale from them, and converts
 * between logical and buffer pixels. Announced values wait as pending until done() makes them
 * effective, and they are bounded on the way in, so the arithmetic below works on sane numbers.
 */
#include "output_scale.h"

#include <algorithm>
#include <cmath>

#include "toolkit/seam/mul_div.h"

namespace tk::wayland {

int saneScale(std::int32_t announced) {
  return static_cast<int>(std::clamp<std::int32_t>(announced, 1, kMaxScale));
}

// With the limits in 120ths, 90 becomes 120, 180 stays and 2000 becomes 960.
int saneFractionalScale(std::uint32_t announced) {
  if (announced == 0) return 0;
  return static_cast<int>(
      std::clamp<std::uint32_t>(announced, kScaleUnit, kMaxScale * kScaleUnit));
}

int densityAt(int scale120) { return mulDiv(kDensityAtScale1, scale120, kScaleUnit); }

void OutputScales::announce(OutputKey output, std::int32_t scale) {
  outputs_[output].pending = saneScale(scale);
}

void OutputScales::announceMode(OutputKey output, std::int32_t width, std::int32_t height) {
  // A mode is the compositor's word too: kept only when it could be a screen.
  constexpr std::int32_t kMaxSide = 1 << 16;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
  outputs_[output].pendingMode = Size{width, height};
}

// A new mode takes effect even when this returns false: the result speaks of the scale alone. An
// output starts at scale 1, so a first announcement of 1 is no change.
bool OutputScales::done(OutputKey output) {
  auto it = outputs_.find(output);
  if (it == outputs_.end()) return false;
  it->second.mode = it->second.pendingMode;
  if (it->second.scale == it->second.pending) return false;
  it->second.scale = it->second.pending;
  return true;
}

Size OutputScales::largestMode() const {
  Size best;
  for (const auto& [key, output] : outputs_) {
    // Sides may reach 65536, whose product does not fit in 32 bits.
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
  if (best > 0) return best;
  for (const auto& [key, output] : outputs_) best = std::max(best, output.scale);
  return best > 0 ? best : 1;
}

// Floor, not truncation, keeps a point just left of the surface outside it: -0.5 at 120 gives -1,
// not 0. The clamp comes before the cast because converting an out-of-range double to int is
// undefined.
int toBuffer120(double logical, int scale120) {
  const double v = std::floor(logical * scale120 / kScaleUnit);
  // Far outside any surface; only the sign and "outside" matter there.
  return static_cast<int>(std::clamp(v, -1e8, 1e8));
}

Size toBuffer120(Size logical, int scale120) {
  const std::int64_t s = std::max(1, scale120);
  const auto up = [s](int v) {
    return static_cast<int>((static_cast<std::int64_t>(v) * s + kScaleUnit - 1) / kScaleUnit);
  };
  return Size{up(logical.width), up(logical.height)};
}

// Not an exact inverse of toBuffer120(): 101 logical pixels at 180 make 152 in the buffer, and
// those give 102 here. The lower bound of 1 on the scale prevents a division by zero.
Size toLogical120(Size buffer, int scale120) {
  const std::int64_t s = std::max(1, scale120);
  const auto up = [s](int v) {
    return static_cast<int>((static_cast<std::int64_t>(v) * kScaleUnit + s - 1) / s);
  };
  return Size{up(buffer.width), up(buffer.height)};
}

int toBuffer(double logical, int scale) { return toBuffer120(logical, scale * kScaleUnit); }

Size toBuffer(Size logical, int scale) { return toBuffer120(logical, scale * kScaleUnit); }

Size toLogical(Size buffer, int scale) {
  return toLogical120(buffer, std::max(1, scale) * kScaleUnit);
}

}  // namespace tk::wayland
