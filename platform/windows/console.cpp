// platform/windows/console.cpp
// Standard output and error written straight to their handles, and the end of the program.
#include "platform/console.h"

#include "platform/hostLayer.h"

#include <cstdlib>
#include <windows.h>

namespace platform {

const std::string_view lineEnd = "\r\n";

namespace {

// Bytes as they are (the CR LF are ours), no CRT buffer or text mode in between, so a child
// started next writes below our last line.
void writeAll(DWORD handle, const char* bytes, std::size_t count)
{
    HANDLE output = ::GetStdHandle(handle);
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return;
    while (count > 0) {
        DWORD chunk = count > 0x10000 ? 0x10000 : static_cast<DWORD>(count);
        DWORD written = 0;
        if (!::WriteFile(output, bytes, chunk, &written, nullptr) || written == 0)
            return; // a closed or full console is not worth a word
        bytes += written;
        count -= written;
    }
}

} // namespace

void writeStandardOutput(const char* bytes, std::size_t count)
{
    writeAll(STD_OUTPUT_HANDLE, bytes, count);
}

void writeStandardError(const char* bytes, std::size_t count)
{
    writeAll(STD_ERROR_HANDLE, bytes, count);
}

void exitProgram(std::uint8_t code)
{
    writeHeldRecords();
    std::exit(code);
}

} // namespace platform
