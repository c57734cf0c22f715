// platform/windows/consoleEvents.cpp
// The console control events that end a run or an archiver, as their handlers answer them.
#include "platform/windows/consoleEvents.h"

namespace platform {

BOOL answerConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        ::Sleep(2000);
    return TRUE;
}

} // namespace platform
