// platform/windows/processors.cpp
// How many processors the program may run on.
// For the archivers only: the system's answer as it is, no DOS view here.
#include "platform/processors.h"

#include <windows.h>

namespace platform {

unsigned usableProcessors()
{
    // The mask covers the process's own processor group, at most 64 processors.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) == 0 || process == 0)
        return 1;
    unsigned count = 0;
    for (; process != 0; process &= process - 1)
        ++count;
    return count;
}

} // namespace platform
