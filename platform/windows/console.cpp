// platform/windows/console.cpp
// Standard output and error written straight to their handles.
#include "platform/console.h"

#include "platform/hostLayer.h"
#include "platform/unicodeText.h"

#include <string>
#include <windows.h>

namespace platform {

const std::string_view lineEnd = "\r\n";

namespace {

// A console shows characters, not bytes: names are UTF-8, and the texts a packet brings (its
// board's name, say) are in the console's own code page, so a byte that begins no UTF-8
// sequence is taken in that code page, as the console would have shown it.
std::wstring consoleText(const char* bytes, std::size_t count)
{
    const std::string_view text(bytes, count);
    const UINT codePage = ::GetConsoleOutputCP();
    std::wstring wide;
    std::u16string units;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text.substr(at));
        if (length > 0 && utf16Of(text.substr(at, length), units)) {
            wide.append(units.begin(), units.end());
            at += length;
            continue;
        }
        wchar_t shown = L'?';
        if (::MultiByteToWideChar(codePage, 0, bytes + at, 1, &shown, 1) != 1)
            shown = L'?';
        wide += shown;
        ++at;
    }
    return wide;
}

// Bytes as they are (the CR LF are ours), no CRT buffer or text mode in between, so a child
// started next writes below our last line; a console gets the characters they stand for.
void writeAll(DWORD handle, const char* bytes, std::size_t count)
{
    HANDLE output = ::GetStdHandle(handle);
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return;
    DWORD mode = 0;
    if (::GetConsoleMode(output, &mode)) {
        const std::wstring wide = consoleText(bytes, count);
        for (std::size_t at = 0; at < wide.size();) {
            const DWORD chunk = wide.size() - at > 0x4000 ? 0x4000 : static_cast<DWORD>(wide.size() - at);
            DWORD written = 0;
            if (!::WriteConsoleW(output, wide.data() + at, chunk, &written, nullptr) || written == 0)
                return;
            at += written;
        }
        return;
    }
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

} // namespace platform
