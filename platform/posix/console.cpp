// platform/posix/console.cpp
// Standard output and error written straight to descriptors 1 and 2.
// POSIX only: turns POSIX results into DOS results; no merge logic here.
#include "platform/console.h"

#include "platform/hostLayer.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

const std::string_view lineEnd = "\n";

namespace {

void writeAll(int descriptor, const char* bytes, std::size_t count)
{
    while (count > 0) {
        ssize_t written = ::write(descriptor, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // a closed or full console is not worth a word
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

} // namespace

void writeStandardOutput(const char* bytes, std::size_t count)
{
    // No stdio buffer in between, so a child started next writes below our last line.
    writeAll(STDOUT_FILENO, bytes, count);
}

void writeStandardError(const char* bytes, std::size_t count)
{
    writeAll(STDERR_FILENO, bytes, count);
}

} // namespace platform
