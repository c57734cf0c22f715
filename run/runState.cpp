// run/runState.cpp
// The one definition of each variable of the run's state.
#include "run/runState.h"

namespace run {

text::PathText newPacketName;
PacketNode* currentPacket = nullptr;

text::PathText workNewDir;
text::PathText workOldDir;

} // namespace run
