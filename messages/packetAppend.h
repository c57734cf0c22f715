// messages/packetAppend.h
// A later packet walked and appended behind the merged messages in one pass over its file.
#pragma once

#include "messages/messageFile.h"

#include <cstdint>
#include <string_view>

namespace messages {

// The copy buffer's blocks in the capped pool.
constexpr std::uint16_t maxChunkBlocks = 511;

struct AppendedPacket {
    std::int32_t blocks = 0;     // what the walk over its headers covers, as countMessageBlocks counts it
    std::int32_t keptBlocks = 0; // of them, appended
    bool failed = true;          // some blocks could not be read or written whole; nothing is undone
};

// Walks the headers of `source` from block 1 by the rules of countMessageBlocks and appends the
// blocks they cover behind block `mergedBlocks` of `merged`, each piece of the file read once.
// The copy buffer of at most maxChunkBlocks blocks is taken from the capped pool for the time of
// the append (a packet smaller than that needs less; when the pool has not even that, the append
// fails).
//
// With `duplicatesOf` set to a board that mayHoldDuplicates, the messages that duplicate one of
// an earlier packet of that board are left out (duplicates.h); else every block goes in.
//
// A failure left pending in ioStatus, a source that is not open and a message whose blocks the
// file does not hold all fail the append. Reads and writes are checked (a failure the system
// reports ends the program with the run-time error report); positioning failures are tested.
AppendedPacket appendPacket(MessageFile& source, MessageFile& merged, std::int32_t mergedBlocks,
                            std::string_view duplicatesOf);

} // namespace messages
