// index/indexScan.h
// Rebuilding every conference index and PERSONAL.NDX from the merged message file.
#pragma once

#include "messages/messageFile.h"

#include <bitset>
#include <cstdint>
#include <span>

namespace ndx {

// One bit per conference number.
using ConferenceSet = std::bitset<65536>;

// Prints an empty line and "Creating index files ...", then walks `messages` from block 1 by each
// header's blockCount and appends each message's entries to the index files in workNewDir. Ends at
// a non-positive blockCount, at a block that cannot be read whole, or at the end of the file. A
// failure of a header's positioning or read, or of the file's size, is checked; one left by an
// earlier operation stays in ioStatus for the index writer's first check. A message whose
// header's byte offset is one of `unindexedOffsets` (ascending) gets no entry (a vote or a poll,
// which boards leave out of their own indexes); `indexed`, when given, gets the bit of every
// conference that got an entry.
void buildIndexes(messages::MessageFile& messages, std::span<const std::uint64_t> unindexedOffsets = {},
                  ConferenceSet* indexed = nullptr);

} // namespace ndx
