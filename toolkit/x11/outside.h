// Checks on values the backend takes from outside the process: the environment, the X
// server, the window manager and other clients. Each is parsed strictly and held to a sane
// range before anything computes with it; what fails is refused with a message or ignored.
//
// Plain functions without Xlib, so that their tests need no server.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/seam/geometry.h"
#include "toolkit/posix/quoted.h"

namespace tk::x11 {

// Outside text fit for a message, as every POSIX backend quotes it.
using posix::quoted;

// --- the environment ------------------------------------------------------------------------

// DISPLAY as Xlib reads it, held to [protocol/][host]:display[.screen] with decimal numbers.
struct DisplayName {
  int display = 0;
  int screen = 0;  // 0 when the name gives none
};
// Throws EWindowSystemError "DISPLAY is not set" for null or empty, and one naming the value
// for anything else that is not a display name.
DisplayName parseDisplayName(const char* value);

// Xlib reads its authorisation from $XAUTHORITY, else from $HOME/.Xauthority, to the end: a
// device or a pipe there makes it spin or block for ever. Throws EWindowSystemError when the
// file it would read exists and is not a regular file.
void checkAuthorityFile(const char* xauthority, const char* home);

// --- the screen ---------------------------------------------------------------------------

// Densities outside these are no screen's (they make the layout's fonts a few pixels high, or
// larger than the screen), whatever the resources or the screen's millimetres claim.
constexpr int kMinDensity = 24;
constexpr int kMaxDensity = 960;

// An Xft.dpi value: a plain decimal number ("120", "144.5"), blanks around it allowed;
// nullopt for anything else, or outside kMinDensity..kMaxDensity once rounded.
std::optional<int> parseDensity(std::string_view text);
// The density a screen's size in pixels and millimetres gives; 96 when the millimetres are
// missing or give a density outside the range.
int densityFromSize(int pixels, int millimetres);

// _NET_FRAME_EXTENTS (left, right, top, bottom) as the window manager or another client wrote
// it: believed when there are four, none is negative, and left and right, top and bottom each
// take at most a quarter of the screen. nullopt otherwise.
std::optional<std::array<int, 4>> plausibleFrame(std::span<const unsigned long> values,
                                                 Size screen);

// The most a window property read is allowed to bring: real ones are a few kilobytes.
constexpr long kMaxPropertyItems = 4096;         // format-32 items
constexpr long kMaxPropertyBytes = 1024 * 1024;  // format-8 text

}  // namespace tk::x11
