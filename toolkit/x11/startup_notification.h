// Startup notification: tells the launcher that the program's first window is up, so that
// its busy cursor or task-bar placeholder goes away.
#pragma once

#include <string>

#include "xlib.h"

#include "connection.h"

namespace tk::x11 {

// Before the first map: copies DESKTOP_STARTUP_ID to the window's _NET_STARTUP_ID, and its
// "_TIME<n>" timestamp, if any, to _NET_WM_USER_TIME for the WM's focus-stealing prevention.
void tagStartupWindow(const Connection& c, Window w);

// The timestamp that ends a startup id ("..._TIME1234"), or -1 when there is none.
long startupTimestamp(const std::string& id);

// After the first map: broadcasts "remove: ID=..." and forgets DESKTOP_STARTUP_ID, so that
// neither later windows nor child processes repeat it. Does nothing when it is not set.
void completeStartup(const Connection& c, Window w);

}  // namespace tk::x11
