// platform/ioStatus.cpp
// The program-wide I/O status and its test and check.
#include "platform/ioStatus.h"

#include "platform/runCleanup.h"
#include "platform/runtimeError.h"

namespace platform {

std::uint16_t ioStatus = 0;

// Every file operation of the run is followed by one of these, so an interrupt kept since is
// acted on here: at a moment when no file is half renamed and every made directory is known.
std::uint16_t takeIoStatus()
{
    stopWhenInterrupted();
    std::uint16_t status = ioStatus;
    ioStatus = 0;
    return status;
}

void checkIoStatus(ErrorSite site)
{
    stopWhenInterrupted();
    if (ioStatus != 0)
        runtimeError(ioStatus, site);
}

} // namespace platform
