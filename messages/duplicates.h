// messages/duplicates.h
// Leaving out a later packet's messages that an earlier packet of the same board already gave.
#pragma once

#include "messages/messageFile.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace messages {

// A message of a later packet is a duplicate when a message of an earlier packet of the same board
// (the same BBS ID, compared ignoring case; a packet without one has none) has the same blocks byte
// for byte, apart from the header's status byte (offset 0) and its logical message number (offsets
// 125-126), which change from one download to the next. Each message held for the comparison
// costs a hash and a block number; a hash that agrees is confirmed by reading the earlier message
// back from the merged file.

// A run of a packet's own blocks, [first, end), counted from 1 as in its MESSAGES.DAT.
struct DroppedBlocks {
    std::uint32_t first;
    std::uint32_t end;
};

// Each source packet once its messages are in the merged file, in merge order: its board's ID
// (empty: none) and the merged file's blocks [firstBlock, firstBlock + blocks) that it gave.
// Nothing is read here: its messages are hashed when a later packet of its board first needs them,
// or were hashed already when appendWithoutDuplicates kept them.
// Clears droppedBlocks.
void notePacket(std::string_view boardId, std::int32_t firstBlock, std::int32_t blocks);

// True when a packet of `boardId` could hold duplicates: the ID is not empty and an earlier
// packet of that board was noted.
bool mayHoldDuplicates(std::string_view boardId);

// Appends the first `packetBlocks` blocks of `source` (walked by their headers, as
// countMessageBlocks counted them) behind block `mergedBlocks` of `merged`, but for the messages
// that are duplicates of an earlier packet of `boardId`; `keptBlocks` gets the blocks appended.
// The runs of kept messages go through copyBlocks; `failed` is true, as copyBlocks leaves it, when
// a run or a message's blocks cannot be read or written whole, and nothing is undone then. Reads
// and writes are checked as copyBlocks checks them; positioning failures are tested.
void appendWithoutDuplicates(MessageFile& source, MessageFile& merged, std::int32_t packetBlocks,
                             std::int32_t mergedBlocks, std::string_view boardId, std::int32_t& keptBlocks,
                             bool& failed);

// The blocks of the packet being merged that appendWithoutDuplicates left out, ascending; empty
// until it runs for that packet.
std::span<const DroppedBlocks> droppedBlocks();

// The duplicates left out so far in this run.
std::uint32_t duplicatesLeftOut();

// Forgets every packet, board and count, as at the start of a run: for a process that merges more
// than once (the fuzz target).
void forgetPackets();

} // namespace messages
