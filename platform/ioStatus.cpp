// platform/ioStatus.cpp
// The program-wide I/O status and its test and check, and the lookup of the hosts' error tables.
#include "platform/ioStatus.h"

#include "platform/hostLayer.h"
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

std::uint16_t mappedDosNumber(std::span<const ErrorMapping> table, unsigned long error, unsigned long missing,
                              ErrorSubject subject)
{
    if (error == missing && subject == ErrorSubject::directory)
        return errorPathNotFound;
    for (const ErrorMapping& mapping : table)
        if (mapping.error == error)
            return mapping.dosNumber;
    return 31;
}

void checkIoStatus(ErrorSite site)
{
    stopWhenInterrupted();
    if (ioStatus != 0)
        runtimeError(ioStatus, site);
}

} // namespace platform
