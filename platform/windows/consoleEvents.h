// platform/windows/consoleEvents.h
// The console control events that end a run or an archiver, as their handlers answer them.
#pragma once

#include <windows.h>

namespace platform {

// What a handler answers once it has kept `event`: Ctrl-C and Ctrl-Break are handled; closing the
// console ends the process as soon as the handler returns, so it gives the program a moment to
// take its work back first.
BOOL answerConsoleEvent(DWORD event);

} // namespace platform
