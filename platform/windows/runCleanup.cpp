// platform/windows/runCleanup.cpp
// Console control events kept by a handler and acted on by the run itself.
// Windows only: console control events; no merge logic here.
#include "platform/runCleanup.h"

#include "platform/windows/consoleEvents.h"

#include <windows.h>

namespace platform {

namespace {

volatile LONG pending = 0;

// Runs on a thread of its own. Ctrl-C and Ctrl-Break reach every program on the console, a
// running child too, so nothing is handed on.
BOOL WINAPI keepInterrupt(DWORD event)
{
    ::InterlockedCompareExchange(&pending, static_cast<LONG>(event) + 1, 0);
    return answerConsoleEvent(event);
}

} // namespace

void catchInterrupts()
{
    ::SetConsoleCtrlHandler(keepInterrupt, TRUE);
}

void stopWhenInterrupted()
{
    if (pending == 0)
        return;
    takeBackRun();
    // How a console program ends when Ctrl-C or Ctrl-Break ends it, so the parent learns it.
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

} // namespace platform
