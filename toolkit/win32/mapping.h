// How the layer's words and the system's numbers map onto each other: show states, button
// and key flags, message box styles. Kept apart as plain functions so that each table is
// tested without a window.
#pragma once

#include "toolkit/seam/backend.h"
#include "win32.h"

namespace tk::win32 {

// The state the launcher asked for in the start-up information: maximised for
// SW_SHOWMAXIMIZED, minimised for SW_SHOWMINNOACTIVE (a shortcut set to run minimised),
// normal for everything else, SW_SHOWMINIMIZED included.
ShowState showStateFromStartup(DWORD flags, WORD showWindow);
// The ShowWindow command for a state the layer asks for.
int showCommandFor(ShowState state);
// The state that WM_SIZE's wParam reports, or none for the sizes of other windows.
bool showStateFromSize(WPARAM kind, ShowState& state);
// Buttons and modifiers from a mouse message's wParam (MK_*) and the Alt key.
ShiftState shiftStateFromMouse(WPARAM keys, bool altDown);
// An error box: an owner makes it modal to the program's windows through the owner,
// none to all of the thread's windows.
UINT messageBoxStyle(bool hasOwner);
// Where a scroll bar's request (WM_HSCROLL or WM_VSCROLL's SB_* code; the thumb's place for
// SB_THUMBTRACK and SB_THUMBPOSITION) takes its position, within the bar's range.
int scrolledPosition(int code, int track, const ScrollBarState& bar);
// The position a wheel's turn takes the bar to: notches of WHEEL_DELTA (positive: towards
// the start), each `lines` of the bar's lines; lines 0 is a page a notch (WHEEL_PAGESCROLL).
int wheeledPosition(int notches, unsigned lines, const ScrollBarState& bar);

}  // namespace tk::win32
