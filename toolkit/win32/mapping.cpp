/*
 * Translates show states, mouse flags and box styles by stateless switches and bit tests; a show
 * or size value without an entry falls to a default.
 */
#include "mapping.h"

namespace tk::win32 {

ShowState showStateFromStartup(DWORD flags, WORD showWindow) {
  // The show field counts only when this flag is set, so without it showWindow is ignored.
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
    // state stays as it was here, so a caller must check the result first.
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
  // Alt has no MK_ bit in keys, hence the separate argument: MK_SHIFT | MK_LBUTTON with Alt down
  // gives ssShift | ssLeft | ssAlt.
  if (altDown) s |= ssAlt;
  return s;
}

UINT messageBoxStyle(bool hasOwner) {
  return MB_OK | MB_ICONERROR | (hasOwner ? MB_APPLMODAL : MB_TASKMODAL);
}

}  // namespace tk::win32
