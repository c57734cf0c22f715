// driver/programState.cpp
// The one definition of each program-wide variable of the driver.
#include "driver/programState.h"

namespace driver {

std::uint16_t paramIndex = 0;
std::uint16_t firstSourceIndex = 0;
text::ScratchText optionText;
run::PacketNode* firstPacket = nullptr;
text::PathText matchDirectory;
std::uint16_t searchStatus = 0;

bool splitRepliesAsked = false;
bool keepDuplicates = false;

} // namespace driver
