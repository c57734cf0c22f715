// platform/posix/textFile.cpp
// Text files read through a buffer, line by line under DOS line rules plus the host's LF.
// POSIX only: turns POSIX results into DOS results; no merge logic here.
#include "platform/textFile.h"

#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "platform/posix/errorNumbers.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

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
    for (;;) {
        ssize_t got = ::read(file.handle, file.buffer, sizeof file.buffer);
        if (got < 0) {
            int error = errno;
            if (error == EINTR)
                continue;
            ioStatus = dosErrorNumber(error, ErrorSubject::file);
            file.ended = true;
            return false;
        }
        file.next = 0;
        file.filled = static_cast<std::size_t>(got);
        if (got == 0) {
            file.ended = true;
            return false;
        }
        return true;
    }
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
    int handle = ::open(hostPath(path.view()).c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        int error = errno;
        ioStatus = dosErrorNumber(error, ErrorSubject::file);
        file.ended = true;
        return;
    }
    file.handle = handle;
}

bool readLine(TextFile& file, text::ScratchText& line)
{
    line = text::ScratchText();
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
    }
    return any;
}

void closeTextFile(TextFile& file)
{
    if (file.handle < 0) {
        ioStatus = errorFileNotOpen;
        return;
    }
    ::close(file.handle);
    file.handle = -1;
    file.filled = file.next = 0;
    file.ended = true;
}

} // namespace platform
