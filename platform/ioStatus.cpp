// platform/ioStatus.cpp
// The program-wide I/O status and its test and check.
#include "platform/ioStatus.h"

#include "platform/runtimeError.h"

namespace platform {

std::uint16_t ioStatus = 0;

std::uint16_t takeIoStatus()
{
    std::uint16_t status = ioStatus;
    ioStatus = 0;
    return status;
}

void checkIoStatus(ErrorSite site)
{
    if (ioStatus != 0)
        runtimeError(ioStatus, site);
}

} // namespace platform
