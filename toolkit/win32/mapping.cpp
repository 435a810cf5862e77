/*
 * Translates Win32 codes and flag words to the layer's values and back, and computes where a
 * scroll request or wheel turn takes a bar. Nothing here keeps state or touches a window: the
 * backend passes in message parameters and applies the result itself.
 */
#include "mapping.h"

#include <algorithm>

namespace tk::win32 {

ShowState showStateFromStartup(DWORD flags, WORD showWindow) {
  // Without this flag showWindow carries no meaning, so it is not looked at.
  if ((flags & STARTF_USESHOWWINDOW) == 0) return ShowState::Normal;
  switch (showWindow) {
    case SW_SHOWMAXIMIZED: return ShowState::Maximized;
    case SW_SHOWMINNOACTIVE: return ShowState::Minimized;
    default: return ShowState::Normal;
  }
}

int showCommandFor(ShowState state) {
  switch (state) {
    case ShowState::Maximized: return SW_SHOWMAXIMIZED;
    case ShowState::Minimized: return SW_SHOWMINNOACTIVE;
    case ShowState::Normal: break;
  }
  return SW_SHOWNORMAL;
}

bool showStateFromSize(WPARAM kind, ShowState& state) {
  switch (kind) {
    case SIZE_RESTORED: state = ShowState::Normal; return true;
    case SIZE_MAXIMIZED: state = ShowState::Maximized; return true;
    case SIZE_MINIMIZED: state = ShowState::Minimized; return true;
    // state stays untouched here, so the caller must test the result first.
    default: return false;  // SIZE_MAXSHOW, SIZE_MAXHIDE: another window changed
  }
}

ShiftState shiftStateFromMouse(WPARAM keys, bool altDown) {
  ShiftState s = 0;
  if ((keys & MK_SHIFT) != 0) s |= ssShift;
  if ((keys & MK_CONTROL) != 0) s |= ssCtrl;
  if ((keys & MK_LBUTTON) != 0) s |= ssLeft;
  if ((keys & MK_RBUTTON) != 0) s |= ssRight;
  if ((keys & MK_MBUTTON) != 0) s |= ssMiddle;
  // The MK_* bits include none for Alt.
  if (altDown) s |= ssAlt;
  return s;
}

UINT messageBoxStyle(bool hasOwner) {
  return MB_OK | MB_ICONERROR | (hasOwner ? MB_APPLMODAL : MB_TASKMODAL);
}

namespace {
// The last position keeps a full page in view: range 100 and page 30 allow 0 to 70. A page larger
// than the range allows only 0.
int withinRange(int position, const ScrollBarState& bar) {
  return std::clamp(position, 0, std::max(0, bar.range - bar.page));
}
}  // namespace

int scrolledPosition(int code, int track, const ScrollBarState& bar) {
  // At least 1, so that paging still steps when the page is 0.
  const int page = std::max(1, bar.page);
  switch (code) {
    case SB_LINEUP: return withinRange(bar.position - bar.line, bar);
    case SB_LINEDOWN: return withinRange(bar.position + bar.line, bar);
    case SB_PAGEUP: return withinRange(bar.position - page, bar);
    case SB_PAGEDOWN: return withinRange(bar.position + page, bar);
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return withinRange(track, bar);
    case SB_TOP: return 0;
    case SB_BOTTOM: return withinRange(bar.range, bar);
    default: return bar.position;  // SB_ENDSCROLL, and what the system may add
  }
}

int wheeledPosition(int notches, unsigned lines, const ScrollBarState& bar) {
  const long long step = lines == 0 ? std::max(1, bar.page)
                                    : static_cast<long long>(std::min(lines, 1000U)) * bar.line;
  // One notch up at 3 lines of 10 takes position 50 to 20.
  const long long to = bar.position - static_cast<long long>(notches) * step;
  // Brought within int before the cast, which could otherwise change the value.
  return withinRange(static_cast<int>(std::clamp<long long>(to, -(1LL << 30), 1LL << 30)), bar);
}

}  // namespace tk::win32
