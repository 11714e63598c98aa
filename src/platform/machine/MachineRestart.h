// A restart of the emulated machine, for test harnesses: what a reboot of
// Windows forgets is forgotten (volatile registry keys vanish, and whatever
// else a part of the machine hooks in). Each part of the stand-in that keeps
// state across a restart registers its own action; restart() runs them all.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win::machine {

// An action of a restart: 0, or the Windows error that kept it from completing.
using RestartAction = DWORD (*)();

// Adds an action; actions run in the order they were added. Adding the same
// action again adds nothing.
KELVO_API void onRestart(RestartAction action);

// Runs every action, also after one fails; 0, or the first action's error.
KELVO_API DWORD restart();

} // namespace win::machine
