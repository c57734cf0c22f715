// platform/console.cpp
// The end of the program, the same on every host.
#include "platform/console.h"

#include "platform/hostLayer.h"
#include "platform/runCleanup.h"

#include <cstdlib>

namespace platform {

void exitProgram(std::uint8_t code)
{
    // An interrupt that came after the last file operation still ends the run by it.
    stopWhenInterrupted();
    writeHeldRecords();
    std::exit(code);
}

} // namespace platform
