// platform/textFile.cpp
// The line rules of text files over a host handle: CR, CR LF and the host's LF, Ctrl-Z, 255 characters.
#include "platform/textFile.h"

#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "platform/trust.h"

namespace platform {

namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char endOfText = 0x1A; // Ctrl-Z

// Makes the next byte available in the buffer; false at the end of the text.
bool fill(TextFile& file)
{
    if (file.next < file.filled)
        return true;
    if (file.ended || file.handle < 0)
        return false;
    // A failed read has stored its number in ioStatus and ends the text after what it got.
    bool failed = false;
    file.next = 0;
    file.filled = readHandle(file.handle, file.buffer, sizeof file.buffer, failed);
    if (failed || file.filled == 0)
        file.ended = true;
    return file.filled > 0;
}

// The next byte of the text, taken out of the buffer; false at the end of the text.
bool take(TextFile& file, char& c)
{
    if (!fill(file))
        return false;
    c = file.buffer[file.next];
    if (c == endOfText) {
        // Nothing after the first Ctrl-Z belongs to the text, in this buffer or any later one.
        file.ended = true;
        file.filled = file.next = 0;
        return false;
    }
    ++file.next;
    return true;
}

} // namespace

void openTextFile(TextFile& file, const text::ScratchText& path)
{
    if (file.handle >= 0)
        closeTextFile(file);
    file.filled = file.next = 0;
    file.ended = false;
    file.handle = hostOpenForReading(hostPath(path.view()));
    if (file.handle < 0)
        file.ended = true;
}

bool openTrustedTextFile(TextFile& file, const text::ScratchText& path)
{
    if (file.handle >= 0)
        closeTextFile(file);
    file.filled = file.next = 0;
    file.handle = openTrustedFile(hostPath(path.view()));
    file.ended = file.handle < 0;
    return file.handle >= 0;
}

void closeTextFile(TextFile& file)
{
    if (file.handle < 0) {
        ioStatus = errorFileNotOpen;
        return;
    }
    // Only read: a failed close loses nothing and is not reported.
    const std::uint16_t pending = ioStatus;
    hostCloseHandle(file.handle);
    ioStatus = pending;
    file.handle = -1;
    file.filled = file.next = 0;
    file.ended = true;
}

bool readLine(TextFile& file, text::ScratchText& line, std::string* whole)
{
    line = text::ScratchText();
    if (whole != nullptr)
        whole->clear();
    if (file.handle < 0) {
        ioStatus = errorFileNotOpen;
        return false;
    }
    bool any = false;
    char c = 0;
    while (take(file, c)) {
        any = true;
        if (c == carriageReturn) {
            if (fill(file) && file.buffer[file.next] == lineFeed)
                ++file.next;
            return true;
        }
        if (c == lineFeed)
            return true;
        if (line.length < text::scratchCapacity)
            line.chars[line.length++] = c;
        if (whole != nullptr)
            whole->push_back(c);
    }
    return any;
}

} // namespace platform
