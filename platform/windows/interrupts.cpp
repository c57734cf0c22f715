// platform/windows/interrupts.cpp
// Interrupts held until a program has removed its temporary files (the archivers).
// For the archivers only: console control events, no DOS view here.
#include "platform/interrupts.h"

#include "platform/windows/consoleEvents.h"

#include <csignal>
#include <windows.h>

namespace platform {

namespace {

volatile LONG pending = 0;

// Runs on a thread of its own; the program looks at the event itself once it can.
BOOL WINAPI keepInterrupt(DWORD event)
{
    LONG number = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM;
    ::InterlockedCompareExchange(&pending, number, 0);
    return answerConsoleEvent(event);
}

} // namespace

void holdInterrupts()
{
    ::SetConsoleCtrlHandler(keepInterrupt, TRUE);
}

int pendingInterrupt()
{
    return static_cast<int>(pending);
}

void endByInterrupt()
{
    if (pending == 0)
        return;
    // How a console program ends when Ctrl-C or Ctrl-Break ends it, so the parent learns it.
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

} // namespace platform
