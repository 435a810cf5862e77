// The integer scale a window draws at, from the outputs it is on, and the arithmetic
// between the compositor's logical pixels and the buffer's.
//
// The layer lays out and paints in buffer pixels; the compositor speaks logical ones. A
// window on outputs of scale 1 and 2 draws at 2 (the denser output stays sharp, the other
// scales it down); a window on no output yet takes the highest scale of all of them, so the
// first frame is usually right before wl_surface.enter says where it went.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "toolkit/seam/geometry.h"

namespace tk::wayland {

using OutputKey = std::uintptr_t;  // the wl_output's address; never dereferenced here

// wl_output.scale is the compositor's word; beyond this the buffer sizes lose all sense.
constexpr int kMaxScale = 8;
// The design density of the layout: pixels per inch at scale 1.
constexpr int kDensityAtScale1 = 96;

// A compositor's scale made safe to multiply by: 1 to kMaxScale.
int saneScale(std::int32_t announced);

// Fractional scales come in 120ths (wp_fractional_scale_v1); integer ones are 120 times
// theirs in the same unit, so that one arithmetic serves both.
constexpr int kScaleUnit = 120;
// A preferred fractional scale made safe: 0 (refused: the surface keeps the scale it has)
// for 0, else kScaleUnit to kMaxScale * kScaleUnit. Below 1 the layout stays at its design
// density and the compositor shrinks it, as it does a scale-1 buffer on an integer output.
int saneFractionalScale(std::uint32_t announced);
// The density a scale in 120ths lays out at: 96 pixels per inch times the scale, rounded.
int densityAt(int scale120);

class OutputScales {
 public:
  // wl_output.scale, effective at the output's next wl_output.done, which says whether the
  // output's scale changed.
  void announce(OutputKey output, std::int32_t scale);
  // wl_output.mode with the current flag: the output's size in its own pixels.
  void announceMode(OutputKey output, std::int32_t width, std::int32_t height);
  bool done(OutputKey output);
  void remove(OutputKey output);

  // The scale for a window on the given outputs.
  [[nodiscard]] int scaleFor(const std::set<OutputKey>& on) const;
  // The largest output's size in its own pixels; 0 x 0 before any says.
  [[nodiscard]] Size largestMode() const;

 private:
  struct Output {
    int pending = 1;
    int scale = 1;
    Size pendingMode;
    Size mode;
  };
  std::map<OutputKey, Output> outputs_;
};

// A surface coordinate in logical pixels (wl_fixed as double) to the buffer pixel under it.
int toBuffer(double logical, int scale);
Size toBuffer(Size logical, int scale);
// The logical size a buffer of this size covers at scale (rounded up, so nothing is lost).
Size toLogical(Size buffer, int scale);
// The same at a scale in 120ths. A buffer is the logical size times the scale rounded up:
// the viewport's source, that product exactly, must lie within it, and a source of exactly
// the scale's ratio to the logical size lets the compositor show the pixels one for one
// (a destination alone makes it resample the whole buffer by the rounding's ratio).
int toBuffer120(double logical, int scale120);
Size toBuffer120(Size logical, int scale120);
Size toLogical120(Size buffer, int scale120);

}  // namespace tk::wayland
