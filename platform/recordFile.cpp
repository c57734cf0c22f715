// platform/recordFile.cpp
// The record rules over a host handle: whole records only, and when a short transfer is an error.
#include "platform/recordFile.h"

#include "platform/faultHook.h"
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

// In the test builds a fault fails an operation before the host sees it, so what it leaves is
// what the host's own failure of that operation would leave, on every host and buffered or not.

void openRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize)
{
    if (!recordFault(RecordOperation::open, name.view()))
        hostOpenRecordFile(file, name, recordSize);
}

void createRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize)
{
    if (!recordFault(RecordOperation::create, name.view()))
        hostCreateRecordFile(file, name, recordSize);
}

std::int32_t recordFileSize(RecordFile& file)
{
    if (recordFault(RecordOperation::size, file.name.view()))
        return 0;
    return hostRecordFileSize(file);
}

void seekRecord(RecordFile& file, std::int32_t record)
{
    if (!recordFault(RecordOperation::seek, file.name.view()))
        hostSeekRecord(file, record);
}

void truncateRecordFile(RecordFile& file, std::int32_t records)
{
    if (!recordFault(RecordOperation::truncate, file.name.view()))
        hostTruncateRecordFile(file, records);
}

bool endOfFile(RecordFile& file)
{
    if (recordFault(RecordOperation::endOfFile, file.name.view()))
        return false;
    return hostEndOfFile(file);
}

void closeRecordFile(RecordFile& file)
{
    if (!recordFault(RecordOperation::close, file.name.view()))
        hostCloseRecordFile(file);
}

void readRecords(RecordFile& file, void* buffer, std::uint16_t count)
{
    if (recordFault(RecordOperation::read, file.name.view()) || !recordFileOpen(file))
        return;
    bool failed = false;
    if (readWhole(file, buffer, count, failed) < count && !failed)
        ioStatus = errorShortRead;
}

void readRecords(RecordFile& file, void* buffer, std::uint16_t count, std::uint16_t& moved)
{
    moved = 0;
    if (recordFault(RecordOperation::read, file.name.view()) || !recordFileOpen(file))
        return;
    bool failed = false;
    moved = readWhole(file, buffer, count, failed);
}

void writeRecords(RecordFile& file, const void* buffer, std::uint16_t count)
{
    if (recordFault(RecordOperation::write, file.name.view()) || !recordFileOpen(file))
        return;
    bool failed = false;
    if (writeWhole(file, buffer, count, failed) < count && !failed)
        ioStatus = errorShortWrite;
}

void writeRecords(RecordFile& file, const void* buffer, std::uint16_t count, std::uint16_t& moved)
{
    moved = 0;
    if (recordFault(RecordOperation::write, file.name.view()) || !recordFileOpen(file))
        return;
    bool failed = false;
    moved = writeWhole(file, buffer, count, failed);
}

} // namespace platform
