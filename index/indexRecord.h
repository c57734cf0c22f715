// index/indexRecord.h
// The NDX record: an MSBIN block number and a conference byte, appended to its index file.
#pragma once

#include "text/boundedText.h"

#include <array>
#include <cstdint>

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

// Appends one record for the message at `blockIndex` (counted from 0) to its index file in
// `directory` (given without a trailing backslash): opened under openMode when it exists, else
// created; written behind its last whole record. Every step is checked: a failure ends the
// program with the run-time error report (101 for a short write).
void appendIndexEntry(const text::ScratchText& directory, std::uint16_t conference,
                      std::int32_t blockIndex, bool personal);

} // namespace ndx
