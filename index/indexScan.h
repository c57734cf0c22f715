// index/indexScan.h
// Rebuilding every conference index and PERSONAL.NDX from the merged message file.
#pragma once

#include "messages/messageFile.h"

#include <bitset>
#include <cstdint>
#include <span>
#include <string_view>

namespace ndx {

// One bit per conference number.
using ConferenceSet = std::bitset<65536>;

// Whom each source packet was made for, told in merge order: the block of the merged file at which
// its messages begin and the user's name on line 7 of its CONTROL.DAT (empty, or blanks alone: it
// names nobody). With no personal name configured, a message is personal when its recipient
// matches the name of the packet it came from, upper-cased and blank-filled to 25 (cut there) as
// a configured name is. A packet that added no blocks shares its first block with the next one,
// which owns the messages from there.
void notePacketUser(std::int32_t firstBlock, std::string_view userName);

// Prints an empty line and "Creating index files ...", then walks `messages` from block 1 by each
// header's blockCount and appends each message's entries to the index files in workNewDir,
// gathered and written in bulk (indexRecord.h). Ends at a non-positive blockCount, at a block that
// cannot be read whole, or at the end of the file. The file's size is asked once and the file read
// in pieces of up to 511 blocks; a failure of the size, or of a piece's positioning or read, is
// checked; one left by an earlier operation stays in ioStatus for the index writer's first check. A message whose
// header's byte offset is one of `unindexedOffsets` (ascending) gets no entry (a vote or a poll,
// which boards leave out of their own indexes); `indexed`, when given, gets the bit of every
// conference that got an entry. Personal entries follow the configured personal name, or the
// packets' own when none is configured (notePacketUser).
void buildIndexes(messages::MessageFile& messages, std::span<const std::uint64_t> unindexedOffsets = {},
                  ConferenceSet* indexed = nullptr);

// The conference index records the last buildIndexes wrote: the letters a reader lists.
std::uint32_t lettersIndexed();

} // namespace ndx
