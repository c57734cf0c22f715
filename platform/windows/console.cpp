// platform/windows/console.cpp
// Standard output written straight to the standard output handle, and the end of the program.
#include "platform/console.h"

#include "platform/hostLayer.h"

#include <cstdlib>
#include <windows.h>

namespace platform {

void writeStandardOutput(const char* bytes, std::size_t count)
{
    // Bytes as they are (the CR LF are ours), no CRT buffer or text mode in between, so a child
    // started next writes below our last line.
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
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

void exitProgram(std::uint8_t code)
{
    writeHeldRecords();
    std::exit(code);
}

} // namespace platform
