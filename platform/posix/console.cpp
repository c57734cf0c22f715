// platform/posix/console.cpp
// Standard output written straight to descriptor 1, and the end of the program.
// POSIX only: turns POSIX results into DOS results; no merge logic here.
#include "platform/console.h"

#include "platform/hostLayer.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace platform {

void writeStandardOutput(const char* bytes, std::size_t count)
{
    // No stdio buffer in between, so a child started next writes below our last line.
    while (count > 0) {
        ssize_t written = ::write(STDOUT_FILENO, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // a closed or full console is not worth a word
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

void exitProgram(std::uint8_t code)
{
    writeHeldRecords();
    std::exit(code);
}

} // namespace platform
