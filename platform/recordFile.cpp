// platform/recordFile.cpp
// The record rules over a host handle: whole records only, and when a short transfer is an error.
#include "platform/recordFile.h"

#include "platform/hostLayer.h"
#include "platform/ioStatus.h"

namespace platform {

std::uint8_t openMode = openReadWrite;

bool recordFileOpen(const RecordFile& file)
{
    if (file.handle >= 0)
        return true;
    ioStatus = errorFileNotOpen;
    return false;
}

namespace {

// Whole records only: a partial record at the end of the file is not counted.
std::uint16_t readWhole(RecordFile& file, void* buffer, std::uint16_t count, bool& failed)
{
    std::size_t size = recordBytes(file);
    return static_cast<std::uint16_t>(readHandle(file.handle, static_cast<char*>(buffer), size * count, failed) / size);
}

std::uint16_t writeWhole(RecordFile& file, const void* buffer, std::uint16_t count, bool& failed)
{
    std::size_t size = recordBytes(file);
    return static_cast<std::uint16_t>(writeHandle(file.handle, static_cast<const char*>(buffer), size * count, failed) / size);
}

} // namespace

void readRecords(RecordFile& file, void* buffer, std::uint16_t count)
{
    if (!recordFileOpen(file))
        return;
    bool failed = false;
    if (readWhole(file, buffer, count, failed) < count && !failed)
        ioStatus = errorShortRead;
}

void readRecords(RecordFile& file, void* buffer, std::uint16_t count, std::uint16_t& moved)
{
    moved = 0;
    if (!recordFileOpen(file))
        return;
    bool failed = false;
    moved = readWhole(file, buffer, count, failed);
}

void writeRecords(RecordFile& file, const void* buffer, std::uint16_t count)
{
    if (!recordFileOpen(file))
        return;
    bool failed = false;
    if (writeWhole(file, buffer, count, failed) < count && !failed)
        ioStatus = errorShortWrite;
}

void writeRecords(RecordFile& file, const void* buffer, std::uint16_t count, std::uint16_t& moved)
{
    moved = 0;
    if (!recordFileOpen(file))
        return;
    bool failed = false;
    moved = writeWhole(file, buffer, count, failed);
}

} // namespace platform
