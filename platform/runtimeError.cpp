// platform/runtimeError.cpp
// The run-time error report and the end of the program that follows it.
#include "platform/runtimeError.h"

#include "platform/console.h"
#include "platform/hostLayer.h"
#include "platform/runCleanup.h"

#include <cstdio>

namespace platform {

void runtimeError(std::uint16_t number, ErrorSite site)
{
    // The index files keep every record appended before the failure, as written one by one.
    writeHeldRecords();
    char report[48];
    int length = std::snprintf(report, sizeof report, "Runtime error %03u at %04X:%04X.%.*s",
                               static_cast<unsigned>(number), static_cast<unsigned>(site.segment),
                               static_cast<unsigned>(site.offset), static_cast<int>(lineEnd.size()),
                               lineEnd.data());
    // One write, so the report cannot be torn apart by a child's output.
    writeStandardError(report, static_cast<std::size_t>(length));
    failProgram(static_cast<std::uint8_t>(number & 0xFF));
}

} // namespace platform
