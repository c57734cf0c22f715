// driver/programState.h
// The driver's own program-wide state: the command line's walk and the packet list's start.
#pragma once

#include "run/runState.h"
#include "text/boundedText.h"

#include <cstdint>

namespace driver {

// 16 bits, not 8: a shell expands wildcards itself and may hand over more than 255 parameters.
extern std::uint16_t paramIndex;
extern std::uint16_t firstSourceIndex;
extern text::ScratchText optionText;
extern run::PacketNode* firstPacket;
extern text::PathText matchDirectory;
extern std::uint16_t searchStatus;

// Set by the option loop: the run splits a reply packet instead of merging.
extern bool splitRepliesAsked;
extern bool keepDuplicates;         // --keep-duplicates: every message of every packet is merged

} // namespace driver
