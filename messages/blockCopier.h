// messages/blockCopier.h
// Copying a run of whole blocks between two message files in chunks of at most 511 blocks.
#pragma once

#include "messages/messageFile.h"

#include <cstdint>

namespace messages {

constexpr std::uint16_t maxChunkBlocks = 511;

// Positions `source` at `start` (tested: a failure, or one left in ioStatus by an earlier untested
// operation, returns at once) and copies `count` blocks to `target` at its current position, one
// chunk buffer from the capped pool at a time, the largest-block query before each allocation.
// Reads and writes are checked (a system failure ends the program with the run-time error report).
// `failed` is false only when every block was written; nothing is undone when it is true.
void copyBlocks(MessageFile& source, MessageFile& target, std::int32_t start, std::uint16_t count,
                bool& failed);

} // namespace messages
