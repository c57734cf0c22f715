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
// or were held already as the check of its append kept them.
// Clears droppedBlocks.
void notePacket(std::string_view boardId, std::int32_t firstBlock, std::int32_t blocks);

// True when a packet of `boardId` could hold duplicates: the ID is not empty and an earlier
// packet of that board was noted.
bool mayHoldDuplicates(std::string_view boardId);

// The check of one later packet, made as appendPacket (packetAppend.h) walks it.

// Readies the check of a packet of `boardId`, whose messages go into the merged file from block
// `firstBlock` on, against the earlier packets of its board: those not held yet are hashed first,
// read back from `merged`. False when no earlier packet of the board was noted (nothing is
// checked then). Clears droppedBlocks.
bool startDuplicateCheck(MessageFile& merged, std::string_view boardId, std::int32_t firstBlock);

enum class Verdict { kept, duplicate, unreadable };

// The hash of a message whole in memory, `count` blocks at `bytes`, as the check takes it.
std::uint64_t messageHash(const unsigned char* bytes, std::int32_t count);
// Readies the lookup of a message of that hash: the table's memory is then on its way while the
// caller goes on with something else.
void expectMessage(std::uint64_t hash);

// The message of `count` blocks at `block` of the packet being checked: whole in memory at
// `bytes` with its messageHash `hash`, or with `bytes` null read from `source` (checked at its
// read site; `hash` is not used). A duplicate is counted and its blocks join droppedBlocks; a
// kept message is held at once, with `mergedBlock`, where it goes in the merged file, for the next
// packet of its board (never for its own packet). unreadable: the message cannot be read whole.
Verdict checkMessage(const unsigned char* bytes, std::uint64_t hash, MessageFile& source, std::int32_t block,
                     std::int32_t count, MessageFile& merged, std::int32_t mergedBlock);

// After the packet is appended whole, from merged block `firstBlock` on, `keptBlocks` of them: its
// kept messages, held already, stand for it when the next packet of its board comes.
void finishDuplicateCheck(std::int32_t firstBlock, std::int32_t keptBlocks);

// The blocks of the packet being merged that its check left out, ascending; empty until it runs
// for that packet.
std::span<const DroppedBlocks> droppedBlocks();

// The duplicates left out so far in this run.
std::uint32_t duplicatesLeftOut();

// Forgets every packet, board and count, as at the start of a run: for a process that merges more
// than once (the fuzz target).
void forgetPackets();

} // namespace messages
