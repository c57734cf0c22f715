// index/indexRecord.h
// The NDX record: an MSBIN block number and a conference byte, gathered for its index file and written in bulk.
#pragma once

#include "text/boundedText.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ndx {

constexpr std::uint16_t indexRecordSize = 5;

struct IndexRecord {
    unsigned char bytes[indexRecordSize]; // 0-3 MSBIN block number, 4 the conference's low byte
};

// The Microsoft Binary Format single of the integer, b0 first; low bits beyond 24 significant
// bits are cut, never rounded.
std::array<unsigned char, 4> encodeMsbin(std::int32_t value);

// "PERSONAL.NDX", or the conference number zero-filled to at least 3 digits and ".NDX".
text::ScratchText indexFileName(std::uint16_t conference, bool personal);

// Records gathered before they are written: at most this many at a time (128 KiB of them), so
// that each file's part is one write (of at most 65,535 records).
constexpr std::uint32_t gatheredRecordsMost = 16384;

struct GatheredRecord {
    std::int32_t blockIndex;
    std::uint16_t conference;
    bool personal;
};

// The index records of a scan, gathered in its order and written file by file.
struct IndexRecords {
    text::ScratchText directory;                  // the index files' folder, without a trailing backslash
    std::uint32_t writeAt = gatheredRecordsMost;  // gathered records that get written at once (at most gatheredRecordsMost)
    std::vector<GatheredRecord> records;          // in the order they were gathered
    std::vector<std::uint32_t> counts;            // each file's records among them: conferences, then PERSONAL.NDX
    std::vector<std::uint32_t> files;             // the files with records, in the order of their first one
    std::vector<IndexRecord> grouped;             // the records laid out file by file, while written
};

// Starts gathering for the index files in `directory`, with nothing gathered.
void startIndexRecords(IndexRecords& records, const text::ScratchText& directory);

// Gathers the record for the message at `blockIndex` (counted from 0) for its index file. When
// writeAt records are gathered, or a failure left by an earlier operation waits in ioStatus (so
// that it is reported where the record would have met it), they are written at once.
void gatherIndexRecord(IndexRecords& records, std::uint16_t conference, std::int32_t blockIndex, bool personal);

// Writes the gathered records, each file's in the order gathered, to the files in the order of
// their first record: each opened under openMode when it exists, else created, and written
// behind its last whole record. Every step is checked: a failure ends the program with the
// run-time error report (101 for a short write). Nothing stays gathered.
void writeIndexRecords(IndexRecords& records);

} // namespace ndx
