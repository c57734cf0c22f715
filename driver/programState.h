// driver/programState.h
// The driver's program-wide state, read by the settings, the merge run and the index scan.
#pragma once

#include "text/boundedText.h"

#include <cstdint>

namespace driver {

// One source packet of the list. Nodes come from the capped pool (platform/memoryPool.h).
struct PacketNode {
    text::PathText name;
    PacketNode* next;
};

// 16 bits, not 8: a shell expands wildcards itself and may hand over more than 255 parameters.
extern std::uint16_t paramIndex;
extern std::uint16_t firstSourceIndex;
extern text::ScratchText optionText;
extern text::PathText newPacketName;
extern PacketNode* firstPacket;
extern PacketNode* currentPacket;   // the node being filled, then the node being merged
extern text::PathText matchDirectory;
extern std::uint16_t searchStatus;

// Set by the option loop: the run splits a reply packet instead of merging.
extern bool splitRepliesAsked;
extern bool keepDuplicates;         // --keep-duplicates: every message of every packet is merged

extern text::PathText workNewDir;   // workPath + "!!!work.new"
extern text::PathText workOldDir;   // workPath + "!!!work.old"

} // namespace driver
