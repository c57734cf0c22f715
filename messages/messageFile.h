// messages/messageFile.h
// MESSAGES.DAT as a file of 128-byte blocks, its header fields and the walk over its headers.
#pragma once

#include "platform/recordFile.h"
#include "text/boundedText.h"

#include <cstdint>
#include <string_view>

namespace messages {

constexpr std::uint16_t blockSize = 128;

// Block 0 is the packet header; from block 1 on, each message is a header block and its text.
using MessageFile = platform::RecordFile;

// One 128-byte header block as stored.
struct MessageHeader {
    unsigned char bytes[blockSize];
};

// The 25 characters at offsets 21-45 exactly as stored, where they lie in the header.
std::string_view recipient(const MessageHeader& header);
// Offsets 116-121 stripped of blanks at both ends, then textToInt: 0 when not a number.
std::int16_t blockCount(const MessageHeader& header);
// Byte 123 alone when byte 124 is a blank; else bytes 123 (low) and 124 (high).
std::uint16_t conference(const MessageHeader& header);

// Walks the headers from block 1 by each blockCount and hands back the blocks they cover and the
// number of messages. The positioning of each header is tested: a failure there (a file that is
// not open) or an earlier failure left in ioStatus ends the walk quietly with the sums so far and
// ioStatus at 0, and so does a read of less than one whole block. A failure the system reports on
// the read, and the end-of-file test, are checked. A non-positive blockCount ends the walk.
void countMessageBlocks(MessageFile& file, std::int32_t& totalBlocks, std::uint16_t& messageCount);

} // namespace messages
