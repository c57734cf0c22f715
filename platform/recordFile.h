// platform/recordFile.h
// Files of fixed-size records, with every failure kept in ioStatus.
#pragma once

#include "text/boundedText.h"

#include <cstdint>

namespace platform {

// The open mode for existing files of records: 0 read only, 2 read and write. Initially 2.
extern std::uint8_t openMode;

constexpr std::uint8_t openReadOnly = 0;
constexpr std::uint8_t openReadWrite = 2;

struct RecordFile {
    std::intptr_t handle = -1;       // -1: not open (a descriptor, or a Windows handle)
    std::uint16_t recordSize = 128;
    text::PathText name;
    std::int64_t position = 0;       // in bytes; the platform's own, no system call asked
    std::int16_t buffer = -1;        // the platform's buffer serving this file; -1: none
};

// Every operation below runs whatever ioStatus holds. A failure stores the DOS error number in
// ioStatus (103 for any operation on a file that is not open); success leaves it unchanged. None
// of them ends the program: whether a failure is tested, checked or passed over is the caller's.

// Opens an existing file under openMode. A file that is open already is closed first.
void openRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize);
// Creates the file anew, empty, open for reading and writing.
void createRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize);
// The size in whole records (the length in bytes divided by the record size); 0 on failure.
std::int32_t recordFileSize(RecordFile& file);
// Positions at the record number; past the end is allowed, a negative number fails.
void seekRecord(RecordFile& file, std::int32_t record);
// Reads or writes count whole records. Without `moved`, fewer whole records than asked is error
// 100 for a read and 101 for a write. With `moved`, that count is handed back and a short
// transfer is not an error. A full disk is a short write, not an error of its own.
void readRecords(RecordFile& file, void* buffer, std::uint16_t count);
void readRecords(RecordFile& file, void* buffer, std::uint16_t count, std::uint16_t& moved);
void writeRecords(RecordFile& file, const void* buffer, std::uint16_t count);
void writeRecords(RecordFile& file, const void* buffer, std::uint16_t count, std::uint16_t& moved);
// Cuts the file to its first `records` records when it is longer; a file of that length or
// shorter stays as it is (it is never lengthened). The position is left where it was.
void truncateRecordFile(RecordFile& file, std::int32_t records);
// True when the byte position is at or past the file's size; false (and 103) when not open.
bool endOfFile(RecordFile& file);
void closeRecordFile(RecordFile& file);

// Reads and writes are served from buffers: a window read ahead, and small writes (index
// records) held with their disk space set aside, so that they cannot fail later; a file closed
// after such writes stays open for the next record. Before anything else looks at the files
// (a child program, a directory operation, the run-time error report, the end of the program)
// every held write is made and the files kept open are closed: the host layer calls this. A
// held write that still fails then ends the program with the run-time error report.
void settleRecordFiles();

} // namespace platform
